// Benchmark harness of the proof forest: reads a schema file as
// lossless-join-explain does, chases it once with its steps collected, then
// replays them into a fresh forest and asks for the first all-0 row's proof
// (median of the runs, in-process; processor time of all threads, unless said), and
// prints one line of figures:
//   column_runs=<runs of steps in one column> dependency_runs=<of one dependency>
//   steps=<steps> chase_ms=<the observed chase, steps collected> record_ms=<the steps
//   added to a forest> proof_ms=<the first proof, build included> proof_steps=<its size>
//   build_one_ms=<the build alone on one thread, wall time> build_ms=<on the threads the
//   explanation takes, or --threads N, wall time> same_forest=<yes where the two builds
//   are the same>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/chase.h"
#include "core/tableau.h"
#include "explain/explained_schema.h"
#include "explain/proof_forest.h"

namespace {

// The processor time of this process, user and system, so that other work on the
// machine weighs less on the figures than on wall time.
std::chrono::steady_clock::time_point now() {
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return std::chrono::steady_clock::time_point(std::chrono::seconds(time.tv_sec) +
                                               std::chrono::nanoseconds(time.tv_nsec));
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(now() - start).count();
}

// Collects every step as a forest is told of it.
class StepCollector : public ChaseObserver {
 public:
  explicit StepCollector(std::vector<RecordedStep>& steps) : steps_(steps) {}
  void step(const ChaseStep& step) override {
    steps_.push_back(RecordedStep{
        static_cast<std::uint32_t>(step.dependency), static_cast<std::uint32_t>(step.row),
        static_cast<std::uint32_t>(step.otherRow), static_cast<std::uint32_t>(step.column),
        step.replaced, step.by, static_cast<std::uint32_t>(step.cellsChanged)});
  }

 private:
  std::vector<RecordedStep>& steps_;
};

// How the log lies: the runs of steps in one column, and in one dependency.
void printRuns(const std::vector<RecordedStep>& steps) {
  std::size_t columnRuns = 0;
  std::size_t dependencyRuns = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    columnRuns += i == 0 || steps[i].column != steps[i - 1].column;
    dependencyRuns += i == 0 || steps[i].dependency != steps[i - 1].dependency;
  }
  std::cout << "column_runs=" << columnRuns << " dependency_runs=" << dependencyRuns << " ";
}

double wallMillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::cerr << "usage: forest_bench SCHEMA [--runs N] [--threads N]\n";
    return 2;
  }
  int runs = 5;
  std::size_t threads = 0;  // as the explanation takes them
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::stoi(argv[++i]));
    if (std::strcmp(argv[i], "--threads") == 0) threads = std::stoul(argv[++i]);
  }
  std::ifstream file(argv[1], std::ios::binary);
  const ExplainedSchema schema = readExplainedSchema(file);
  const Tableau start = startTableauOf(schema);
  const DependencySides sides = dependencySidesOf(schema);
  std::vector<RecordedStep> steps;
  StepCollector collector(steps);
  auto phase = now();
  FinishedChase chase(start, sides, &collector);
  const double chaseMs = millisecondsSince(phase);
  const std::size_t row = chase.firstDistinguishedRow();
  std::vector<double> recordMs;
  std::vector<double> proofMs;
  std::size_t proofSteps = 0;
  for (int r = 0; r < runs; ++r) {
    phase = now();
    ProofForest forest(start, sides, 0);
    for (const RecordedStep& step : steps) forest.add(step);
    recordMs.push_back(millisecondsSince(phase));
    if (row >= start.rowCount()) continue;
    phase = now();
    proofSteps = forest.explainRow(row).size();
    proofMs.push_back(millisecondsSince(phase));
  }
  // The build alone, on one thread and on as many as the explanation takes, in turn.
  std::vector<double> buildMs[2];
  bool same = true;
  for (int r = 0; r < runs; ++r) {
    ProofForest forests[2] = {ProofForest(start, sides, 0), ProofForest(start, sides, 0)};
    for (int k = 0; k < 2; ++k) {
      for (const RecordedStep& step : steps) forests[k].add(step);
      const auto wall = std::chrono::steady_clock::now();
      forests[k].build(k == 0 ? 1 : threads);
      buildMs[k].push_back(wallMillisecondsSince(wall));
    }
    same = same && forests[0].sameForestAs(forests[1]);
  }
  printRuns(steps);
  std::cout << "steps=" << steps.size() << " chase_ms=" << chaseMs
            << " record_ms=" << median(recordMs)
            << " proof_ms=" << (proofMs.empty() ? 0.0 : median(proofMs))
            << " proof_steps=" << proofSteps << " build_one_ms=" << median(buildMs[0])
            << " build_ms=" << median(buildMs[1]) << " same_forest=" << (same ? "yes" : "no")
            << "\n";
  return 0;
}
