// The checker's replays. Columns are found by a linear search, as the
// reference chase finds them.

#include "explain_checker.h"

#include <algorithm>

#include "reference_passes.h"

namespace {

// The result is used unchecked as an index into a row by agree and checkCounterexample, so each
// name in a dependency must be among the attributes.
std::size_t columnOf(const AttributeList& attributes, const AttributeName& name) {
  return static_cast<std::size_t>(findAttributeIndex(attributes, name));
}

// An empty lhs makes any two rows agree, since all_of over nothing is true. A row also agrees with
// itself, so a step naming one row twice gets past this test and is refused in checkSteps, where
// its two symbols are equal.
bool agree(const SymbolMatrix& rows, std::size_t i, std::size_t k,
           const FunctionalDependency& dependency, const AttributeList& attributes) {
  return std::all_of(dependency.lhs.begin(), dependency.lhs.end(), [&](const AttributeName& n) {
    const std::size_t c = columnOf(attributes, n);
    return rows[i][c] == rows[k][c];
  });
}

// Compares positions, not names, because a step names its column by number.
bool inRhs(const FunctionalDependency& dependency, std::size_t column,
           const AttributeList& attributes) {
  return std::any_of(dependency.rhs.begin(), dependency.rhs.end(),
                     [&](const AttributeName& n) { return columnOf(attributes, n) == column; });
}

// A row without columns counts as all 0 as well.
bool allZero(const std::vector<Symbol>& row) {
  return std::all_of(row.begin(), row.end(), [](Symbol s) { return s == kDistinguishedSymbol; });
}

// Whether `step` may be taken on `rows` now; `what` says why not.
bool justified(const SymbolMatrix& rows, const RecordedStep& step,
               const DependencyList& dependencies, const AttributeList& attributes,
               std::string& what) {
  // These bounds come first because the tests below, and equate after them, index with the step's
  // numbers unchecked. The column is measured against the attributes, so each row must be as wide
  // as that list.
  if (step.dependency >= dependencies.size() || step.row >= rows.size() ||
      step.otherRow >= rows.size() || step.column >= attributes.size()) {
    what = "names a dependency, row or column that does not exist";
    return false;
  }
  const FunctionalDependency& dependency = dependencies[step.dependency];
  if (!inRhs(dependency, step.column, attributes)) {
    what = "its column is not in the dependency's rhs";
  } else if (!agree(rows, step.row, step.otherRow, dependency, attributes)) {
    what = "its rows do not agree on the lhs";
  } else {
    return true;
  }
  return false;
}

// The larger of the two rows' symbols in the step's column becomes the smaller; returns the
// cells changed.
std::size_t equate(SymbolMatrix& rows, const RecordedStep& step) {
  // Both symbols are copied before the loop, which overwrites the very cells they come from. With
  // 3 and 0 in the two rows and a column of 0, 3, 3, 5, the column becomes 0, 0, 0, 5 and the
  // count is 2.
  const Symbol a = rows[step.row][step.column];
  const Symbol b = rows[step.otherRow][step.column];
  std::size_t changed = 0;
  for (std::vector<Symbol>& row : rows) {
    // Without a != b, a step on equal symbols would count each cell that holds them as changed.
    if (row[step.column] == std::max(a, b) && a != b) {
      row[step.column] = std::min(a, b);
      ++changed;
    }
  }
  return changed;
}

// Works on the caller's matrix: after "" it is the tableau after the last step, after a fault it
// stays as it was before or just after the faulty step. Messages count steps from 1.
std::string checkSteps(SymbolMatrix& rows, const DependencyList& dependencies,
                       const AttributeList& attributes, const std::vector<RecordedStep>& steps) {
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const RecordedStep& step = steps[s];
    const std::string at = "step " + std::to_string(s + 1) + ": ";
    std::string what;
    if (!justified(rows, step, dependencies, attributes, what)) return at + what;
    const Symbol a = rows[step.row][step.column];
    const Symbol b = rows[step.otherRow][step.column];
    // The larger symbol must be the one replaced: cells 4 and 0 need replaced 4 and by 0,
    // whichever row holds which. Equal symbols are refused, since such a step would change
    // nothing.
    if (step.replaced != std::max(a, b) || step.by != std::min(a, b) || a == b) {
      return at + "the column does not hold the symbols named";
    }
    // This call also takes the step, so it must run once per step and after the symbols were read
    // above.
    if (equate(rows, step) != step.cellsChanged) return at + "the count of cells is wrong";
  }
  return "";
}

// Takes each pair of rows once, as agreement does not depend on their order. A pair that differs
// on the lhs asks nothing of the rhs.
std::string checkCounterexample(const SymbolMatrix& rows, const DependencyList& dependencies,
                                const AttributeList& attributes) {
  for (const std::vector<Symbol>& row : rows) {
    if (allZero(row)) return "lossy, yet a row is all 0";
  }
  for (const FunctionalDependency& dependency : dependencies) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t k = i + 1; k < rows.size(); ++k) {
        if (!agree(rows, i, k, dependency, attributes)) continue;
        for (const AttributeName& name : dependency.rhs) {
          const std::size_t c = columnOf(attributes, name);
          if (rows[i][c] != rows[k][c]) return "the final tableau violates a dependency";
        }
      }
    }
  }
  return "";
}

// Takes the matrix by value and replays only the proof's steps on it. The recorded symbols and
// cell counts are not compared here: with steps left out, a cell may still hold 5 where the full
// chase had already made it 3, and equating it with 0 serves the proof just as well.
std::string checkProof(SymbolMatrix rows, const DependencyList& dependencies,
                       const AttributeList& attributes, const ToldChase& record) {
  if (record.proofRow >= rows.size()) return "the proof names a row that does not exist";
  std::size_t previous = 0;
  for (std::size_t i = 0; i < record.proofSteps.size(); ++i) {
    const std::size_t s = record.proofSteps[i];
    // The i > 0 guard lets the first position be 0, the value previous starts with. Positions 0,
    // 2, 2 fail at the second 2.
    if (s >= record.steps.size() || (i > 0 && s <= previous)) {
      return "the proof's steps are not recorded steps in ascending order";
    }
    previous = s;
    std::string what;
    if (!justified(rows, record.steps[s], dependencies, attributes, what)) {
      return "proof step " + std::to_string(s + 1) + ": " + what;
    }
    equate(rows, record.steps[s]);
  }
  if (!allZero(rows[record.proofRow])) return "the proof's steps leave the row not all 0";
  return "";
}

// The number of steps after which some row is first all 0: 0 for the start, and the count of
// steps plus one when never.
std::size_t stepsToAllZeroRow(SymbolMatrix rows, const std::vector<RecordedStep>& steps) {
  // Looks at the rows before each step and once more after the last. With three steps, a row made
  // all 0 by the third gives 3 and no such row gives 4, so the two cases stay apart. The steps are
  // taken without bounds checks, so checkSteps must have passed them.
  for (std::size_t s = 0;; ++s) {
    if (std::any_of(rows.begin(), rows.end(), allZero)) return s;
    if (s == steps.size()) return s + 1;
    equate(rows, steps[s]);
  }
}

// A told step may name its rows either way round: rows 4 and 1 match the plain chase's 1 and 4.
bool sameStep(const RecordedStep& told, const ReferenceStep& plain) {
  return told.dependency == plain.dependency && std::min(told.row, told.otherRow) == plain.row &&
         std::max(told.row, told.otherRow) == plain.otherRow && told.column == plain.column &&
         told.replaced == plain.replaced && told.by == plain.by &&
         told.cellsChanged == plain.cellsChanged;
}

// The steps and passes of a chase in passes against the plain chase's, as far as it went.
std::string checkPasses(const SymbolMatrix& start, const DependencyList& dependencies,
                        const AttributeList& attributes, const ToldChase& told) {
  SymbolMatrix rows = start;
  const ReferencePasses plain = referencePassSteps(rows, dependencies, attributes);
  const std::size_t taken = told.steps.size();
  // A stopped chase may be a beginning of the plain one, any other must be as long. This also
  // keeps plain.steps[s] in range below.
  if (taken > plain.steps.size() || (!told.stopped && taken != plain.steps.size())) {
    return "in passes: " + std::to_string(taken) + " steps, the plain chase takes " +
           std::to_string(plain.steps.size());
  }
  for (std::size_t s = 0; s < taken; ++s) {
    if (!sameStep(told.steps[s], plain.steps[s])) {
      return "in passes: step " + std::to_string(s + 1) + " is not the plain chase's";
    }
  }
  std::vector<std::size_t> starts;
  for (const std::size_t first : plain.passStarts) {
    // With passes starting at 0, 3 and 5, a stop after 4 steps keeps 0 and 3. A stop after 3 keeps
    // only 0, as no step of the second pass was taken.
    if (!told.stopped || first < taken) starts.push_back(first);
  }
  if (told.passStarts != starts) return "in passes: the passes are not the plain chase's";
  return "";
}

std::string checkFixpoint(const SymbolMatrix& start, const DependencyList& dependencies,
                          const AttributeList& attributes, const SymbolMatrix& replayed,
                          const ToldChase& told) {
  SymbolMatrix reference = start;
  referenceChase(reference, dependencies, attributes);
  // The symbols themselves must match, not just the pattern of equal cells.
  if (replayed != reference) return "the steps do not lead to the reference fixpoint";
  const bool lossless = std::any_of(reference.begin(), reference.end(), allZero);
  if (told.lossless != lossless) return "the verdict differs from the reference's";
  if (!lossless) return checkCounterexample(reference, dependencies, attributes);
  // Finds a row for certain, since the lossy case has returned above.
  const auto first = std::find_if(reference.begin(), reference.end(), allZero);
  if (told.proofRow != static_cast<std::size_t>(first - reference.begin())) {
    return "the proof row is not the first all-0 row";
  }
  return "";
}

std::string checkStop(const SymbolMatrix& start, const SymbolMatrix& replayed,
                      const ToldChase& told) {
  // With no steps, this asks that the start already has an all-0 row.
  if (stepsToAllZeroRow(start, told.steps) != told.steps.size()) {
    return "the stop is not at the first step that leaves a row all 0";
  }
  if (!told.lossless) return "a stop at an all-0 row, yet lossy";
  if (told.proofRow >= replayed.size() || !allZero(replayed[told.proofRow])) {
    return "the proof row is not all 0 at the stop";
  }
  return "";
}

}  // namespace

// Leaves order, passStarts and stopped at their defaults, so the record is judged as a fast chase
// that ran to its end.
ToldChase toldChaseOf(const ChaseRecord& record) {
  ToldChase told;
  told.steps = record.steps;
  told.chased = toMatrix(record.chased);
  told.lossless = record.lossless;
  told.proofRow = record.proofRow;
  told.proofSteps = record.proofSteps;
  return told;
}

ToldChase toldChaseOf(const ExplainedChase& chase) {
  ToldChase told;
  told.steps = chase.steps();
  told.order = chase.order;
  told.passStarts = chase.passStarts;
  told.stopped = chase.stopped;
  told.chased = toMatrix(chase.chased);
  told.lossless = chase.lossless;
  told.proofRow = chase.proofRow;
  told.proofSteps = chase.proofSteps;
  return told;
}

// Returns the first fault found. The replay must come first, because the later checks index with
// the steps' numbers and rely on its bounds tests.
std::string checkToldChase(const SymbolMatrix& start, const DependencyList& dependencies,
                           const AttributeList& attributes, StopRule stop, const ToldChase& told) {
  SymbolMatrix replayed = start;
  const std::string steps = checkSteps(replayed, dependencies, attributes, told.steps);
  if (!steps.empty()) return steps;
  if (told.order == StepOrder::kPasses) {
    const std::string passes = checkPasses(start, dependencies, attributes, told);
    if (!passes.empty()) return passes;
  }
  // The reverse is allowed: under kFirstRow a chase that did not stop is judged by its fixpoint,
  // which is how a lossy one ends, having no all-0 row to stop at.
  if (told.stopped && stop != StopRule::kFirstRow) return "a stop that was not asked for";
  const std::string end = told.stopped
                              ? checkStop(start, replayed, told)
                              : checkFixpoint(start, dependencies, attributes, replayed, told);
  if (!end.empty()) return end;
  if (told.chased != replayed) return "the chased tableau is not the one after the last step";
  // The proof is replayed from the start again, not from the chased tableau, where the row is all
  // 0 already.
  return told.lossless ? checkProof(start, dependencies, attributes, told) : "";
}

std::string checkChaseRecord(const SymbolMatrix& start, const DependencyList& dependencies,
                             const AttributeList& attributes, const ChaseRecord& record) {
  return checkToldChase(start, dependencies, attributes, StopRule::kFixpoint, toldChaseOf(record));
}
