// Benchmark harness: reads a schema file as the tool does, then times the
// tool's chase (and, with --reference, the step-by-step reference chase on a
// full matrix) and prints one line of figures:
//   read_ms=<reading> build_ms=<starting tableau> cells=<stored cells after the chase>
//   chase_ms=<median> [reference_ms=<one run>] verdict=<0|1>
// With --observed the chase is told of its steps, as the explanation's is (by an observer that
// only counts them), and so takes them in the order that the explanation shows.
// With --recorded, the observed chase alone (without the chased tableau) three ways, the
// runs interleaved, and prints:
//   unobserved_ms=<not told> whole_ms=<told each step whole> placed_ms=<told the steps by place, in
//   batches> recorded_ms=<recorded in a proof forest that keeps no step whole, as the explanation
//   with --max-steps 0 records it> steps=<steps>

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
#include "explain/proof_forest.h"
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

// Counts the steps, told by place.
class PlaceCounter : public ChaseObserver {
 public:
  void step(const ChaseStep&) override { ++steps_; }
  std::size_t wholeSteps() const override { return 0; }
  void places(std::span<const StepPlace> places) override { steps_ += places.size(); }

 private:
  std::size_t steps_ = 0;
};

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The --recorded figures.
void timeObservedChases(const Tableau& start, const DependencyList& dependencies,
                        const AttributeList& attributes, int runs) {
  const NameIndex index(attributes);
  std::vector<double> unobserved;
  std::vector<double> whole;
  std::vector<double> placed;
  std::vector<double> recorded;
  std::size_t steps = 0;
  for (int r = 0; r < runs; ++r) {
    auto begin = std::chrono::steady_clock::now();
    FinishedChase(start, dependencies, attributes, index, nullptr);
    unobserved.push_back(millisecondsSince(begin));
    StepCounter counter;
    begin = std::chrono::steady_clock::now();
    FinishedChase(start, dependencies, attributes, index, &counter);
    whole.push_back(millisecondsSince(begin));
    PlaceCounter placeCounter;
    begin = std::chrono::steady_clock::now();
    FinishedChase(start, dependencies, attributes, index, &placeCounter);
    placed.push_back(millisecondsSince(begin));
    begin = std::chrono::steady_clock::now();
    ProofForest forest(start, dependencies, attributes, index, 0);
    ChaseRecorder recorder(forest);
    FinishedChase(start, dependencies, attributes, index, &recorder);
    recorded.push_back(millisecondsSince(begin));
    steps = forest.stepCount();
  }
  std::cout << "unobserved_ms=" << median(unobserved) << " whole_ms=" << median(whole)
            << " placed_ms=" << median(placed) << " recorded_ms=" << median(recorded)
            << " steps=" << steps << "\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::cerr << "usage: chase_bench SCHEMA [--reference] [--observed] [--recorded] [--runs N]\n";
    return 2;
  }
  bool reference = false;
  bool observed = false;
  bool recorded = false;
  int runs = 5;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reference") == 0) reference = true;
    if (std::strcmp(argv[i], "--observed") == 0) observed = true;
    if (std::strcmp(argv[i], "--recorded") == 0) recorded = true;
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
  if (recorded) {
    timeObservedChases(start, dependencies, attributes, runs);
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
