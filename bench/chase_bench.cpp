// Benchmark harness: reads a schema file as the tool does, then times the
// tool's chase (and, with --reference, the step-by-step reference chase on a
// full matrix) and prints one line of figures:
//   read_ms=<reading> build_ms=<starting tableau> cells=<stored cells after the chase>
//   chase_ms=<median> [reference_ms=<one run>] verdict=<0|1>
// With --observed the chase is told of its steps, as the explanation's is (by an observer that
// only counts them), and so takes them in the order that the explanation shows.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/chase.h"
#include "core/name_index.h"
#include "core/tableau.h"
#include "reference_chase.h"
#include "test_util.h"

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Counts the steps that an observed chase reports, and keeps nothing else.
class StepCounter : public ChaseObserver {
 public:
  void step(const ChaseStep&) override { ++steps_; }

 private:
  std::size_t steps_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::cerr << "usage: chase_bench SCHEMA [--reference] [--observed] [--runs N]\n";
    return 2;
  }
  bool reference = false;
  bool observed = false;
  int runs = 5;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reference") == 0) reference = true;
    if (std::strcmp(argv[i], "--observed") == 0) observed = true;
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::stoi(argv[++i]);
  }
  std::ifstream schema(argv[1]);
  auto phase = std::chrono::steady_clock::now();
  const SchemaRead read = readSchema(schema);
  const DependencyList& dependencies = read.dependencies;
  const AttributeList& attributes = read.attributes;
  const double readMs = millisecondsSince(phase);
  phase = std::chrono::steady_clock::now();
  const Tableau start = buildInitialTableau(read.decomposition, attributes);
  const double buildMs = millisecondsSince(phase);

  if (reference) {
    SymbolMatrix rows = toMatrix(start);
    const auto begin = std::chrono::steady_clock::now();
    referenceChase(rows, dependencies, attributes);
    const double ms = millisecondsSince(begin);
    std::cout << "reference_ms=" << ms
              << " verdict=" << hasDistinguishedRow(Tableau::fromRows(attributes.size(), rows))
              << "\n";
    return 0;
  }
  std::vector<double> times;
  Tableau chased = start;
  const NameIndex index(attributes);
  StepCounter counter;
  for (int r = 0; r < runs; ++r) {
    chased = start;
    const auto begin = std::chrono::steady_clock::now();
    if (observed) {
      chaseToFixpoint(chased, dependencies, attributes, index, &counter);
    } else {
      chaseToFixpoint(chased, dependencies, attributes);
    }
    times.push_back(millisecondsSince(begin));
  }
  std::sort(times.begin(), times.end());
  std::cout << "read_ms=" << readMs << " build_ms=" << buildMs
            << " cells=" << chased.storedCellCount() << " chase_ms=" << times[times.size() / 2]
            << " verdict=" << hasDistinguishedRow(chased) << "\n";
  return 0;
}
