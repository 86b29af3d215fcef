// The two forms of an explanation behind one interface: the driver in
// explain.cpp chases and tells a writer what to show, in output order.
// Tableaux reach the writers as views that are already cut to what is shown.

#ifndef LOSSLESS_JOIN_EXPLAIN_WRITERS_H_
#define LOSSLESS_JOIN_EXPLAIN_WRITERS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/tableau.h"
#include "core/verdict.h"
#include "explain/explained_schema.h"
#include "explain/proof_forest.h"

/// One row as shown. In full: every cell. In part: the cells that differ from `others`.
struct RowView {
  std::size_t row = 0;
  std::vector<Symbol> cells;                              // a full tableau
  std::vector<std::pair<std::uint32_t, Symbol>> entries;  // a partial one: (column, symbol)
  Symbol others = 0;                                      // a partial one: every other cell
  std::vector<std::uint32_t> changed;                     // columns changed by the chase
  std::size_t changedCells = 0;
};

struct TableauView {
  bool complete = true;
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<RowView> shown;
  std::size_t changedRows = 0;  // rows with a changed cell, shown or not
};

struct Verdict {
  bool lossless = false;
  std::size_t proofRow = 0;
  std::vector<std::size_t> proofSteps;  // positions, ascending
};

/// What a writer is told, in this order: begin, step for each step shown, end.
class ExplanationWriter {
 public:
  virtual ~ExplanationWriter() = default;
  virtual void begin(const TableauView& start) = 0;
  virtual void step(std::size_t position, const RecordedStep& step) = 0;
  virtual void end(std::size_t stepCount, const TableauView& chased, const Verdict& verdict,
                   const std::vector<RecordedStep>& steps) = 0;
};

std::unique_ptr<ExplanationWriter> markdownWriter(std::ostream& out, const ExplainedSchema& schema,
                                                  std::size_t maxSteps);
std::unique_ptr<ExplanationWriter> jsonWriter(std::ostream& out, const ExplainedSchema& schema,
                                              std::size_t maxSteps);

#endif  // LOSSLESS_JOIN_EXPLAIN_WRITERS_H_
