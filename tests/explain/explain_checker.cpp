// The checker's replays. Columns are found by a linear search, as the
// reference chase finds them.

#include "explain_checker.h"

#include <algorithm>

namespace {

std::size_t columnOf(const AttributeList& attributes, const AttributeName& name) {
  return static_cast<std::size_t>(findAttributeIndex(attributes, name));
}

bool agree(const SymbolMatrix& rows, std::size_t i, std::size_t k,
           const FunctionalDependency& dependency, const AttributeList& attributes) {
  return std::all_of(dependency.lhs.begin(), dependency.lhs.end(), [&](const AttributeName& n) {
    const std::size_t c = columnOf(attributes, n);
    return rows[i][c] == rows[k][c];
  });
}

bool inRhs(const FunctionalDependency& dependency, std::size_t column,
           const AttributeList& attributes) {
  return std::any_of(dependency.rhs.begin(), dependency.rhs.end(),
                     [&](const AttributeName& n) { return columnOf(attributes, n) == column; });
}

bool allZero(const std::vector<Symbol>& row) {
  return std::all_of(row.begin(), row.end(), [](Symbol s) { return s == kDistinguishedSymbol; });
}

// Whether `step` may be taken on `rows` now; `what` says why not.
bool justified(const SymbolMatrix& rows, const RecordedStep& step,
               const DependencyList& dependencies, const AttributeList& attributes,
               std::string& what) {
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
  const Symbol a = rows[step.row][step.column];
  const Symbol b = rows[step.otherRow][step.column];
  std::size_t changed = 0;
  for (std::vector<Symbol>& row : rows) {
    if (row[step.column] == std::max(a, b) && a != b) {
      row[step.column] = std::min(a, b);
      ++changed;
    }
  }
  return changed;
}

std::string checkSteps(SymbolMatrix& rows, const DependencyList& dependencies,
                       const AttributeList& attributes, const ChaseRecord& record) {
  for (std::size_t s = 0; s < record.steps.size(); ++s) {
    const RecordedStep& step = record.steps[s];
    const std::string at = "step " + std::to_string(s + 1) + ": ";
    std::string what;
    if (!justified(rows, step, dependencies, attributes, what)) return at + what;
    const Symbol a = rows[step.row][step.column];
    const Symbol b = rows[step.otherRow][step.column];
    if (step.replaced != std::max(a, b) || step.by != std::min(a, b) || a == b) {
      return at + "the column does not hold the symbols named";
    }
    if (equate(rows, step) != step.cellsChanged) return at + "the count of cells is wrong";
  }
  return "";
}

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

std::string checkProof(SymbolMatrix rows, const DependencyList& dependencies,
                       const AttributeList& attributes, const ChaseRecord& record) {
  if (record.proofRow >= rows.size()) return "the proof names a row that does not exist";
  std::size_t previous = 0;
  for (std::size_t i = 0; i < record.proofSteps.size(); ++i) {
    const std::size_t s = record.proofSteps[i];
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

}  // namespace

std::string checkChaseRecord(const SymbolMatrix& start, const DependencyList& dependencies,
                             const AttributeList& attributes, const ChaseRecord& record) {
  SymbolMatrix replayed = start;
  const std::string steps = checkSteps(replayed, dependencies, attributes, record);
  if (!steps.empty()) return steps;
  SymbolMatrix reference = start;
  referenceChase(reference, dependencies, attributes);
  if (replayed != reference) return "the steps do not lead to the reference fixpoint";
  if (toMatrix(record.chased) != reference) return "the chased tableau is not the fixpoint";
  const bool lossless = std::any_of(reference.begin(), reference.end(), allZero);
  if (record.lossless != lossless) return "the verdict differs from the reference's";
  if (!lossless) return checkCounterexample(reference, dependencies, attributes);
  return checkProof(start, dependencies, attributes, record);
}
