// Practice mode's rules and the page's answer. Rows and columns are 0-based
// inside, 1-based in every sentence and in the JSON, as in the explanation.

#include "explain/practice.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "core/name_index.h"
#include "explain/display.h"

// Replays a student's chase moves on a tableau and writes the outcome as JSON. The chase object
// holds the symbols: apply checks a move and rewrites cells, allowedMove looks for a step still
// open, and distinguishedRow looks for a row that is all a. writePracticeAnswer builds a new chase
// from the schema on each call, applies the moves in order and then writes the tableau, the last
// move and, if asked, whether the chase is done, so no state passes from one call to the next. A
// verdict is judged only once no move is left.
PracticeChase::PracticeChase(const Decomposition& decomposition, const DependencyList& dependencies,
                             const AttributeList& attributes)
    : rows_(decomposition.size()), columns_(attributes.size()) {
  const NameIndex index(attributes);
  const Tableau start = buildInitialTableau(decomposition, attributes, index);
  // Stored row by row: cell (r, c) is at r * columns_ + c, so with 3 columns, row 2, column 1 is
  // at 7. apply and distinguishedRow count on this layout.
  cells_.resize(rows_ * columns_);
  for (std::size_t r = 0; r < rows_; ++r) {
    for (std::size_t c = 0; c < columns_; ++c) cells_[r * columns_ + c] = start.cell(r, c);
  }
  // Every name of a list read by the reader has a column; one without is left out.
  const auto columnsOf = [&](const std::vector<AttributeName>& names) {
    std::vector<std::size_t> out;
    for (const AttributeName& name : names) {
      const std::size_t column = index.first(name);
      if (column < columns_) out.push_back(column);
    }
    return out;
  };
  for (const FunctionalDependency& dependency : dependencies) {
    lhs_.push_back(columnsOf(dependency.lhs));
    rhs_.push_back(columnsOf(dependency.rhs));
  }
}

// Returns columns_, which is no column, when the rows agree. An empty side gives that for any two
// rows, which is how a dependency with an empty left side comes to apply to every pair.
std::size_t PracticeChase::firstDifference(const std::vector<std::size_t>& side, std::size_t a,
                                           std::size_t b) const {
  for (const std::size_t column : side) {
    if (cell(a, column) != cell(b, column)) return column;
  }
  return columns_;
}

MoveResult PracticeChase::apply(const PracticeMove& move) {
  MoveResult result;
  // The bounds are checked before anything is indexed with the move's numbers. Each refusal comes
  // before a cell is written, so a refused move leaves the tableau as it was.
  if (move.dependency >= lhs_.size()) return {MoveOutcome::kNoSuchDependency, 0, {}};
  if (move.row >= rows_ || move.otherRow >= rows_) return {MoveOutcome::kNoSuchRow, 0, {}};
  if (move.row == move.otherRow) return {MoveOutcome::kSameRow, 0, {}};
  const std::size_t differing = firstDifference(lhs_[move.dependency], move.row, move.otherRow);
  if (differing < columns_) return {MoveOutcome::kLeftSidesDiffer, differing, {}};
  // A copy, since the sentences show rhs_ as written. Sorting it reports the changes by ascending
  // column, and a repeated column is visited once.
  std::vector<std::size_t> rhs = rhs_[move.dependency];
  std::sort(rhs.begin(), rhs.end());
  rhs.erase(std::unique(rhs.begin(), rhs.end()), rhs.end());
  for (const std::size_t column : rhs) {
    const Symbol a = cell(move.row, column);
    const Symbol b = cell(move.otherRow, column);
    if (a == b) continue;
    // The smaller symbol stays, whichever row holds it, so swapping the two rows of a move gives
    // the same tableau.
    ColumnChange change{column, std::max(a, b), std::min(a, b), 0};
    // The whole column is rewritten, not just the two rows, because rows that already share the
    // replaced symbol must stay equal. With 4, 7, 4, 2 in the column and rows 0 and 3 chosen, both
    // 4s become 2 and the count of cells is 2.
    for (std::size_t r = 0; r < rows_; ++r) {
      Symbol& symbol = cells_[r * columns_ + column];
      if (symbol != change.replaced) continue;
      symbol = change.by;
      ++change.cells;
    }
    result.changes.push_back(change);
  }
  if (result.changes.empty()) result.outcome = MoveOutcome::kNothingToChange;
  return result;
}

// Finds a step without taking it, trying dependencies in list order; nullopt means that the chase
// is finished.
std::optional<PracticeMove> PracticeChase::allowedMove() const {
  for (std::size_t d = 0; d < lhs_.size(); ++d) {
    // Rows of one left-side key that differ on the right side include one that differs
    // from the key's first row, so each row is compared with that row alone.
    std::map<std::vector<Symbol>, std::size_t> firstRowOfKey;
    for (std::size_t r = 0; r < rows_; ++r) {
      std::vector<Symbol> key;
      for (const std::size_t column : lhs_[d]) key.push_back(cell(r, column));
      // emplace leaves an existing entry alone, so each key keeps its first row. For B->C and rows
      // (B, C) = (1, 5), (2, 6), (1, 7), row 2 finds row 0 under key 1, and 5 against 7 gives the
      // move {d, 0, 2}.
      const auto [entry, isNew] = firstRowOfKey.emplace(std::move(key), r);
      if (!isNew && firstDifference(rhs_[d], entry->second, r) < columns_) {
        return PracticeMove{d, entry->second, r};
      }
    }
  }
  return std::nullopt;
}

// Returns rows_ when no row qualifies, so the result must be compared with rowCount() before use.
// With no columns the test holds for an empty range, and row 0 is returned if there is one.
std::size_t PracticeChase::distinguishedRow() const {
  for (std::size_t r = 0; r < rows_; ++r) {
    const auto row = cells_.begin() + static_cast<std::ptrdiff_t>(r * columns_);
    if (std::all_of(row, row + static_cast<std::ptrdiff_t>(columns_),
                    [](Symbol s) { return s == kDistinguishedSymbol; })) {
      return r;
    }
  }
  return rows_;
}

namespace {

std::string number(std::size_t n) {
  std::string out;
  appendNumber(out, n);
  return out;
}

// The words of one session: names as the explanation shows them.
class PracticeText {
 public:
  // Both are kept by reference and must outlive this object. Column and dependency numbers are
  // looked up in both, so the chase must be built from this very schema.
  PracticeText(const ExplainedSchema& schema, const PracticeChase& chase)
      : schema_(schema), chase_(chase) {}

  std::string column(std::size_t c) const {
    return displayName(schema_.attributes[c], schema_.utf8);
  }
  std::string columns(const std::vector<std::size_t>& side) const {
    std::string out;
    for (const std::size_t c : side) {
      if (!out.empty()) out += ',';
      out += column(c);
    }
    return out;
  }
  // "C->D (line 5)"
  std::string dependency(std::size_t d) const {
    return displayDependency(schema_.dependency(d), schema_.utf8) + " (line " +
           number(schema_.dependencyLines[d]) + ")";
  }
  std::string rows(const PracticeMove& move) const {
    return "rows " + number(move.row + 1) + " and " + number(move.otherRow + 1);
  }
  std::string moveSentence(const PracticeMove& move, const MoveResult& result) const;
  std::string allowedSentence(const PracticeMove& move) const;

 private:
  std::string leftSide(std::size_t d) const {
    return chase_.lhsColumns(d).empty() ? "its empty left side, as every two rows do,"
                                        : "its left side " + columns(chase_.lhsColumns(d));
  }

  const ExplainedSchema& schema_;
  const PracticeChase& chase_;
};

std::string PracticeText::moveSentence(const PracticeMove& move, const MoveResult& result) const {
  switch (result.outcome) {
    // Gives just the number: it is out of range, and dependency() would index the schema with it.
    case MoveOutcome::kNoSuchDependency:
      return "Refused: there is no dependency " + number(move.dependency + 1) + ".";
    case MoveOutcome::kNoSuchRow:
      return "Refused: the tableau has " + number(chase_.rowCount()) + " rows.";
    case MoveOutcome::kSameRow:
      return "Refused: a step needs two different rows.";
    case MoveOutcome::kLeftSidesDiffer:
      // The cells are read now, not when the move was refused, so no other move may have been
      // applied since. This holds for the last move in writePracticeAnswer.
      return "Refused: " + rows(move) + " differ in column " + column(result.column) + " (" +
             symbolText(chase_.cell(move.row, result.column)) + " and " +
             symbolText(chase_.cell(move.otherRow, result.column)) +
             "), which is on the left side of " + dependency(move.dependency) +
             "; a dependency applies only to rows that agree on its "
             "whole left side.";
    case MoveOutcome::kNothingToChange:
      return "Refused: " + rows(move) + " already agree on the right side " +
             columns(chase_.rhsColumns(move.dependency)) + " of " + dependency(move.dependency) +
             ": the step would change nothing.";
    case MoveOutcome::kApplied:
      break;
  }
  std::string out = dependency(move.dependency) + " on " + rows(move) + ": ";
  for (std::size_t k = 0; k < result.changes.size(); ++k) {
    const ColumnChange& change = result.changes[k];
    out += (k == 0 ? "in column " : "; in column ") + column(change.column) + ", " +
           symbolText(change.replaced) + " becomes " + symbolText(change.by) + " (" +
           number(change.cells) + (change.cells == 1 ? " cell)" : " cells)");
  }
  return out + ".";
}

std::string PracticeText::allowedSentence(const PracticeMove& move) const {
  return "Not done yet: " + dependency(move.dependency) + " still applies to " + rows(move) +
         ": they agree on " + leftSide(move.dependency) + " and differ on its right side.";
}

void writeTableau(std::ostream& out, const PracticeChase& chase) {
  out << "  \"tableau\": [";
  for (std::size_t r = 0; r < chase.rowCount(); ++r) {
    out << (r == 0 ? "\n    [" : ",\n    [");
    for (std::size_t c = 0; c < chase.columnCount(); ++c) {
      out << (c == 0 ? "\"" : ", \"") << symbolText(chase.cell(r, c)) << '"';
    }
    out << ']';
  }
  // Without rows this closes the array on its opening line. The comma is written either way
  // because more members follow.
  out << (chase.rowCount() == 0 ? "],\n" : "\n  ],\n");
}

void writeLastMove(std::ostream& out, const PracticeText& text, const PracticeMove& move,
                   const MoveResult& result) {
  out << "  \"last\": {\"dependency\": " << move.dependency + 1 << ", \"rows\": [" << move.row + 1
      << ", " << move.otherRow + 1
      << "], \"applied\": " << (result.outcome == MoveOutcome::kApplied ? "true" : "false")
      << ", \"changes\": [";
  for (std::size_t k = 0; k < result.changes.size(); ++k) {
    const ColumnChange& change = result.changes[k];
    out << (k == 0 ? "" : ", ") << "{\"column\": " << change.column + 1 << ", \"replaced\": \""
        << symbolText(change.replaced) << "\", \"by\": \"" << symbolText(change.by)
        << "\", \"cells\": " << change.cells << '}';
  }
  out << "], \"text\": " << jsonString(text.moveSentence(move, result)) << "},\n";
}

// The answer to "done" and to a verdict: whether a move is left, and once none is, whether
// the student's verdict is the tool's.
void writeDone(std::ostream& out, const PracticeText& text, const PracticeChase& chase,
               PracticeRequest request) {
  const std::optional<PracticeMove> left = chase.allowedMove();
  if (left) {
    out << "  \"done\": {\"chased\": false, \"dependency\": " << left->dependency + 1
        << ", \"rows\": [" << left->row + 1 << ", " << left->otherRow + 1
        << "], \"text\": " << jsonString(text.allowedSentence(*left)) << "},\n";
  } else {
    out << "  \"done\": {\"chased\": true, \"text\": \"Done: no dependency changes the tableau "
           "any more.\"},\n";
  }
  // The verdict is withheld while a move is left, since a later step may still complete a row of
  // a.
  if (left || request == PracticeRequest::kDone) {
    out << "  \"verdict\": null\n";
    return;
  }
  const std::size_t row = chase.distinguishedRow();
  const bool lossless = row < chase.rowCount();
  // kMoves and kDone do not get this far, so a request other than kSayLossless counts as the
  // verdict lossy. With no all-a row and that verdict, false equals false, and the student is
  // right.
  const bool right = lossless == (request == PracticeRequest::kSayLossless);
  const std::string why = lossless ? "row " + number(row + 1) +
                                         " is all a, so the decomposition is "
                                         "lossless"
                                   : "no row is all a, so the decomposition is lossy";
  out << "  \"verdict\": {\"lossless\": " << (lossless ? "true" : "false")
      << ", \"right\": " << (right ? "true" : "false")
      << ", \"row\": " << (lossless ? number(row + 1) : "null")
      << ", \"text\": " << jsonString((right ? "Right: " : "Not so: ") + why + ".") << "}\n";
}

}  // namespace

void writePracticeAnswer(std::ostream& out, const ExplainedSchema& schema,
                         const std::vector<PracticeMove>& moves, PracticeRequest request) {
  // Checked before the chase is built, since each call fills the whole tableau and replays all the
  // moves on it.
  const std::size_t cells = schema.components.size() * schema.attributes.size();
  if (cells > kPracticeCells) {
    out << "{\n  \"practice\": false,\n  \"text\": \"The tableau has " << cells
        << " cells; practice is for tableaux of at most " << kPracticeCells << ".\"\n}\n";
    return;
  }
  PracticeChase chase(decompositionOf(schema), dependencyListOf(schema), schema.attributes);
  const PracticeText text(schema, chase);
  std::size_t applied = 0;
  MoveResult last;
  // The moves are replayed from the starting tableau, so the list must hold the whole session in
  // order. A refused move is passed over and not counted: three moves with the second refused
  // report 2.
  for (const PracticeMove& move : moves) {
    last = chase.apply(move);
    if (last.outcome == MoveOutcome::kApplied) ++applied;
  }
  out << "{\n  \"practice\": true,\n  \"moves\": " << applied << ",\n";
  writeTableau(out, chase);
  if (moves.empty()) {
    out << "  \"last\": null,\n";
  } else {
    writeLastMove(out, text, moves.back(), last);
  }
  if (request == PracticeRequest::kMoves) {
    // Both members are written even when not asked for, so that every answer with a tableau has
    // the same top-level members.
    out << "  \"done\": null,\n  \"verdict\": null\n}\n";
    return;
  }
  writeDone(out, text, chase, request);
  out << "}\n";
}
