// Benchmark harness of the explanation's analyses: reads a schema file as
// lossless-join-explain does, chases it, then times each analysis (median of
// the runs, in-process) and prints one line of figures:
//   read_ms chase_ms columns_ms counterexample_ms (lossy only) counterexample_work
//   two_components_ms preservation_ms preservation=<checked|skipped|stopped>
//   preservation_work notes_ms notes=<all notes> peak_before_kib peak_after_kib (the
//   process's peak resident memory before the analyses and after them) verdict=<0|1>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "core/chase.h"
#include "core/name_index.h"
#include "core/tableau.h"
#include "explain/column_schema.h"
#include "explain/counterexample.h"
#include "explain/explained_schema.h"
#include "explain/input_notes.h"
#include "explain/preservation.h"
#include "explain/two_components.h"

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The median time of `runs` calls of `work`; `work` keeps what it computes.
template <typename Work>
double medianMs(int runs, Work work) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    times.push_back(millisecondsSince(begin));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The peak resident memory of this process so far.
long peakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Times each analysis of `schema`, whose starting and chased tableaux are given, and
// prints the figures.
void timeAnalyses(const ExplainedSchema& schema, const Tableau& start, const Tableau& chased,
                  int runs) {
  const bool lossless = hasDistinguishedRow(chased);
  const long peakBefore = peakKib();
  ColumnSchema columns;
  const double columnsMs =
      medianMs(runs, [&] { columns = columnSchemaOf(start, dependencySidesOf(schema)); });
  Counterexample counterexample;
  const double counterexampleMs =
      lossless ? 0.0 : medianMs(runs, [&] { counterexample = counterexampleOf(chased, columns); });
  std::optional<TwoComponentTest> two;
  const double twoMs = medianMs(runs, [&] { two = twoComponentTest(columns); });
  Preservation preservation;
  const double preservationMs =
      medianMs(runs, [&] { preservation = dependencyPreservation(columns); });
  InputNotes notes;
  const double notesMs = medianMs(runs, [&] { notes = inputNotes(schema, columns, chased); });
  std::cout << " columns_ms=" << columnsMs << " counterexample_ms=" << counterexampleMs
            << " counterexample_work=" << counterexample.work << " two_components_ms=" << twoMs
            << " preservation_ms=" << preservationMs
            << " preservation=" << outcomeText(preservation.outcome)
            << " preservation_work=" << preservation.work << " notes_ms=" << notesMs << " notes="
            << std::accumulate(notes.counts.begin(), notes.counts.end(), std::size_t{0})
            << " peak_before_kib=" << peakBefore << " peak_after_kib=" << peakKib()
            << " verdict=" << lossless << "\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::cerr << "usage: analyses_bench SCHEMA [--runs N]\n";
    return 2;
  }
  int runs = 5;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::stoi(argv[++i]);
  }
  std::ifstream file(argv[1], std::ios::binary);
  auto phase = std::chrono::steady_clock::now();
  const ExplainedSchema schema = readExplainedSchema(file);
  const double readMs = millisecondsSince(phase);
  const NameIndex index(schema.attributes);
  phase = std::chrono::steady_clock::now();
  const Tableau start = startTableauOf(schema);
  Tableau chased = start;
  chaseToFixpoint(chased, dependencyListOf(schema), schema.attributes, index);
  std::cout << "read_ms=" << readMs << " chase_ms=" << millisecondsSince(phase);
  timeAnalyses(schema, start, chased, runs);
  return 0;
}
