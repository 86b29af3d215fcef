// The analyses of an explanation's JSON read back and checked against rules
// of their own, written here without the analyses' code: r is the final
// tableau; each projection holds the distinct tuples of r on its component,
// each with the first row that gives it; the spurious tuple is `a` on every
// covered column, in the join (each projection has a witness that is all `a`)
// and, unless the document says so, not in r; each dependency's check is a
// naive one over all pairs of tuples; the two-component test's sets and
// verdict; preservation's lists and the notes' counts. Symbols are compared
// as the document writes them.

#include <algorithm>
#include <map>
#include <set>

#include "explanation_json.h"

namespace {

using Cells = std::vector<std::string>;

// The document counts rows, columns, components and dependencies from 1, the vectors here from 0,
// so a told 3 becomes 2. Results that come from the document are compared with an expected index
// or a size before they are used as a subscript.
std::size_t at(const JsonValue& number) { return static_cast<std::size_t>(number.number - 1); }

// Rebuilds the expected facts from the schema and from the document's own final tableau, then
// compares them with what the document says. Each read method returns an empty string when its
// section is right, or else a message on the first thing found wrong. Columns are handled as
// 0-based display positions throughout. Only references to the document and the schema are kept,
// so both must outlive the reader.
class AnalysesReader {
 public:
  AnalysesReader(const JsonValue& document, const ExplainedSchema& schema)
      : document_(document), schema_(schema) {
    // Textbook notation numbers the symbol by column, a1, a2 and so on; otherwise it is a plain
    // "a" in every column.
    const bool textbook = document["options"]["notation"].text == "textbook";
    const std::vector<JsonValue>& attributes = document["attributes"].items;
    for (std::size_t p = 0; p < attributes.size(); ++p) {
      // An attribute's index in the document is its display position, while byteColumn is its
      // 1-based place in schema.attributes. This map is the bridge between the two orders; at()
      // throws if byteColumn is out of range.
      positionOf_[schema.attributes.at(at(attributes[p]["byteColumn"]))] = p;
      // Appended rather than "a" + ...: g++ 12 warns wrongly of overlap on the sum (-Wrestrict).
      std::string a = "a";
      if (textbook) a += std::to_string(p + 1);
      aText_.push_back(a);
    }
    // The tableau is taken from the document, not chased again, so the later checks measure the
    // analyses against the final rows that the same document shows.
    for (const JsonValue& row : document["final"]["rows"].items) {
      r_.emplace_back();
      for (const JsonValue& cell : row["cells"].items) r_.back().push_back(cell.text);
    }
  }

  // Stops at the first section with a fault, so a message is never followed by those of later
  // sections.
  std::string read() {
    std::string wrong = readInstance();
    if (wrong.empty()) wrong = readTwoComponents();
    if (wrong.empty()) wrong = readPreservation();
    if (wrong.empty()) wrong = readNotes();
    return wrong;
  }

 private:
  // The display positions of `names`, ascending, each once.
  std::vector<std::size_t> positions(const std::vector<AttributeName>& names) const {
    // The set both sorts and drops duplicates, which the binary searches and set algorithms below
    // depend on. A name that the document does not list as an attribute makes at() throw.
    std::set<std::size_t> set;
    for (const AttributeName& name : names) set.insert(positionOf_.at(name));
    return {set.begin(), set.end()};
  }
  // Keeps the document's order and duplicates, so comparing the result with a computed, ascending
  // list also checks that the document gives its positions in order and once each.
  static std::vector<std::size_t> positions(const JsonValue& array) {
    std::vector<std::size_t> out;
    for (const JsonValue& p : array.items) out.push_back(at(p));
    return out;
  }
  // Counting p upwards gives an ascending list, as the binary search in readRelation needs.
  std::vector<std::size_t> uncovered() const {
    std::set<std::size_t> covered;
    for (const Component& component : decompositionOf(schema_)) {
      for (const std::size_t p : positions(component)) covered.insert(p);
    }
    std::vector<std::size_t> out;
    for (std::size_t p = 0; p < aText_.size(); ++p) {
      if (covered.count(p) == 0) out.push_back(p);
    }
    return out;
  }
  // Cells follow the order of `columns`, so two rows agree on these columns exactly when their
  // projections compare equal. With no columns, all rows agree.
  Cells project(std::size_t row, const std::vector<std::size_t>& columns) const {
    Cells out;
    for (const std::size_t p : columns) out.push_back(r_[row][p]);
    return out;
  }
  // `cells` is already projected: cells[i] belongs to position columns[i], and the symbol expected
  // there is looked up by that position.
  bool allA(const Cells& cells, const std::vector<std::size_t>& columns) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (cells[i] != aText_[columns[i]]) return false;
    }
    return true;
  }

  std::string readInstance() const;
  std::string readRelation(const JsonValue& instance) const;
  std::string readProjection(const JsonValue& projection) const;
  std::string readChecks(const JsonValue& instance) const;
  std::string readTwoComponents() const;
  std::string readPreservation() const;
  std::string readNotes() const;

  const JsonValue& document_;
  const ExplainedSchema& schema_;
  std::map<AttributeName, std::size_t> positionOf_;
  Cells aText_;           // by position: the symbol `a` as the document writes it
  std::vector<Cells> r_;  // the final tableau, by row and position
};

std::string AnalysesReader::readInstance() const {
  const JsonValue& instance = document_["instance"];
  const bool lossless = document_["verdict"]["lossless"].boolean;
  // The instance must be null exactly when the verdict is lossless: a lossless verdict with an
  // instance fails, and so does a lossy one without.
  if (lossless != (instance.kind == JsonValue::Kind::kNull)) {
    return "a counterexample goes with a lossy verdict only";
  }
  if (lossless) return "";
  if (!instance["computed"].boolean || !instance["complete"].boolean) {
    return "a small instance is not given whole";
  }
  if (positions(instance["uncovered"]) != uncovered()) return "the uncovered columns are wrong";
  std::string wrong = readRelation(instance);
  const std::vector<JsonValue>& projections = instance["projections"].items;
  if (wrong.empty() && projections.size() != decompositionOf(schema_).size()) {
    wrong = "not every projection is given";
  }
  // Projections must come in component order. The number is checked before readProjection uses it
  // as an index into the decomposition.
  for (std::size_t i = 0; i < projections.size() && wrong.empty(); ++i) {
    if (at(projections[i]["component"]) != i) return "projection " + std::to_string(i + 1);
    wrong = readProjection(projections[i]);
  }
  return wrong.empty() ? readChecks(instance) : wrong;
}

// r is the final tableau, and the spurious tuple `a` wherever a component reaches.
std::string AnalysesReader::readRelation(const JsonValue& instance) const {
  const std::vector<JsonValue>& rows = instance["relation"].items;
  if (rows.size() != r_.size()) return "r has the wrong rows";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Cells cells;
    for (const JsonValue& cell : rows[i]["cells"].items) cells.push_back(cell.text);
    if (cells != r_[i]) return "row " + std::to_string(i + 1) + " of r is not the final tableau's";
  }
  const std::vector<std::size_t> none = uncovered();
  std::vector<std::size_t> covered;
  const std::vector<JsonValue>& spurious = instance["spurious"]["cells"].items;
  if (spurious.size() != aText_.size()) return "the spurious tuple has the wrong width";
  for (std::size_t p = 0; p < spurious.size(); ++p) {
    const bool isNone = std::binary_search(none.begin(), none.end(), p);
    if (!isNone) covered.push_back(p);
    // An uncovered column must hold a JSON null and a covered one its `a`. With columns A, B and C
    // where no component holds C, the plain notation gives a, a, null.
    if (isNone ? spurious[p].kind != JsonValue::Kind::kNull : spurious[p].text != aText_[p]) {
      return "the spurious tuple is not a on the covered columns";
    }
  }
  // r_.size() stands for "no such row", and the search ends at the first match. With rows a a b1
  // and b2 a b1 and the third column uncovered, the first row matches on the other two, so inR
  // must be true and allARow 1.
  std::size_t inR = r_.size();
  for (std::size_t i = 0; i < r_.size() && inR == r_.size(); ++i) {
    if (allA(project(i, covered), covered)) inR = i;
  }
  const JsonValue& allARow = instance["spurious"]["allARow"];
  if (instance["spurious"]["inR"].boolean != (inR < r_.size()) ||
      (inR < r_.size() && at(allARow) != inR)) {
    return "the spurious tuple is said in r or not wrongly";
  }
  return "";
}

// Distinct tuples, each r's projection of its first row, every row's projection among them,
// and a witness whose projection is all a.
std::string AnalysesReader::readProjection(const JsonValue& projection) const {
  const std::size_t i = at(projection["component"]);
  const std::vector<std::size_t> columns = positions(decompositionOf(schema_)[i]);
  const std::string name = "projection " + std::to_string(i + 1);
  if (positions(projection["columns"]) != columns) return name + " has the wrong columns";
  std::map<Cells, std::size_t> firstRows;
  // Going from the last row to the first lets earlier rows overwrite later ones, so each tuple
  // ends up with its first row. If rows 0, 1 and 2 project to x, y and x, the map holds x at 0 and
  // y at 1.
  for (std::size_t row = r_.size(); row-- > 0;) firstRows[project(row, columns)] = row;
  std::set<Cells> seen;
  const std::vector<JsonValue>& tuples = projection["tuples"].items;
  for (const JsonValue& tuple : tuples) {
    Cells cells;
    for (const JsonValue& cell : tuple["cells"].items) cells.push_back(cell.text);
    if (!seen.insert(cells).second) return name + " repeats a tuple";
    const auto first = firstRows.find(cells);
    if (first == firstRows.end() || first->second != at(tuple["firstRow"])) {
      return name + " holds a tuple that is not r's or not from its first row";
    }
  }
  // The tuples seen are distinct and each is a key of firstRows, so equal sizes mean that the two
  // sets are the same.
  if (seen.size() != firstRows.size() ||
      projection["tupleCount"].number != static_cast<std::int64_t>(seen.size())) {
    return name + " lacks a tuple of r";
  }
  const std::size_t witness = at(projection["witness"]["row"]);
  const std::size_t tuple = at(projection["witness"]["tuple"]);
  // The bounds tests come first because the later operands index with these values. The witness
  // tuple must name the witness row as its first row, and that row must be `a` on every column of
  // the component.
  if (witness >= r_.size() || tuple >= tuples.size() || at(tuples[tuple]["firstRow"]) != witness ||
      !allA(project(witness, columns), columns)) {
    return name + "'s witness is not all a";
  }
  return "";
}

// Each dependency's check against all pairs of tuples of r.
std::string AnalysesReader::readChecks(const JsonValue& instance) const {
  const std::vector<JsonValue>& checks = instance["checks"].items;
  if (checks.size() != schema_.dependencyCount()) return "not every dependency is checked";
  std::size_t hold = 0;
  for (std::size_t d = 0; d < checks.size(); ++d) {
    const std::vector<std::size_t> lhs = positions(schema_.dependency(d).lhs);
    const std::vector<std::size_t> rhs = positions(schema_.dependency(d).rhs);
    bool holds = true;
    for (std::size_t i = 0; i < r_.size(); ++i) {
      for (std::size_t j = i + 1; j < r_.size(); ++j) {
        // A pair breaks the dependency only if it agrees on the left side and differs on the
        // right. An empty left side agrees for every pair, so then all rows must share the right
        // side.
        holds = holds && (project(i, lhs) != project(j, lhs) || project(i, rhs) == project(j, rhs));
      }
    }
    hold += holds;
    if (at(checks[d]["dependency"]) != d || checks[d]["holds"].boolean != holds) {
      return "the check of dependency " + std::to_string(d + 1) + " is wrong";
    }
  }
  // Reached only when each told result matches the computed one; a final tableau must then also
  // satisfy every dependency, since the chase ends at a fixpoint.
  if (hold != checks.size()) return "r breaks a dependency";
  return "";
}

std::string AnalysesReader::readTwoComponents() const {
  const JsonValue& test = document_["twoComponents"];
  if ((decompositionOf(schema_).size() == 2) != (test.kind == JsonValue::Kind::kObject)) {
    return "the two-component test goes with two components only";
  }
  if (test.kind != JsonValue::Kind::kObject) return "";
  const std::vector<std::size_t> r1 = positions(decompositionOf(schema_)[0]);
  const std::vector<std::size_t> r2 = positions(decompositionOf(schema_)[1]);
  std::vector<std::size_t> common;
  std::set_intersection(r1.begin(), r1.end(), r2.begin(), r2.end(), std::back_inserter(common));
  const std::vector<std::size_t> closure = positions(test["closure"]);
  // std::includes needs both ranges ascending; the component lists are sorted by positions(), and
  // the closure is used in the order the document gives.
  const auto inClosure = [&](const std::vector<std::size_t>& set) {
    return std::includes(closure.begin(), closure.end(), set.begin(), set.end());
  };
  const bool first = inClosure(r1);
  const bool second = inClosure(r2);
  if (positions(test["common"]) != common || !inClosure(common) ||
      test["holdsFirst"].boolean != first || test["holdsSecond"].boolean != second ||
      positions(test["uncovered"]) != uncovered()) {
    return "the two-component test's sets are wrong";
  }
  // The common columns must determine one whole component, and no attribute may lie outside both.
  // For A,B and B,C with B->C, the common B has closure B,C, which includes the second component,
  // so the join is lossless; an extra attribute D in neither would make it lossy.
  const bool lossless = (first || second) && uncovered().empty();
  if (test["lossless"].boolean != lossless ||
      lossless != document_["verdict"]["lossless"].boolean) {
    return "the two-component test disagrees with the chase";
  }
  return "";
}

std::string AnalysesReader::readPreservation() const {
  const JsonValue& p = document_["preservation"];
  if (p["outcome"].text != "checked") return "a small schema's preservation is not checked";
  const std::vector<JsonValue>& lost = p["notImplied"].items;
  if (p["preserved"].boolean != lost.empty()) return "preserved does not go with the list";
  for (std::size_t i = 0; i < lost.size(); ++i) {
    const std::size_t d = at(lost[i]["dependency"]);
    // Dependencies must be strictly ascending, which also rules out repeats. The range test stands
    // first so that dependencyLines is not read past its end.
    if (d >= schema_.dependencyCount() || (i > 0 && d <= at(lost[i - 1]["dependency"])) ||
        lost[i]["line"].number != static_cast<std::int64_t>(schema_.dependencyLines[d])) {
      return "the dependencies not implied are out of order or misplaced";
    }
    const std::vector<std::size_t> rhs = positions(schema_.dependency(d).rhs);
    const std::vector<std::size_t> missing = positions(lost[i]["missing"]);
    // What is missing must be a non-empty part of the dependency's right side: for A->B,C it may
    // be B, C or both, but not A.
    if (missing.empty() || !std::includes(rhs.begin(), rhs.end(), missing.begin(), missing.end())) {
      return "a dependency not implied misses no column of its right side";
    }
  }
  return "";
}

// Each code's count at least its notes shown, and the notes by line.
std::string AnalysesReader::readNotes() const {
  const JsonValue& notes = document_["notes"];
  std::map<std::string, std::int64_t> shown;
  std::int64_t line = 0;
  for (const JsonValue& note : notes["shown"].items) {
    ++shown[note["code"].text];
    // Several notes may share a line; only a step back to a smaller line is wrong.
    if (note["line"].number < line) return "the notes are not by line";
    line = note["line"].number;
  }
  for (const auto& [code, count] : shown) {
    // The count may exceed the notes shown, as a list may be cut: three shown with a count of 5
    // passes, with a count of 2 fails.
    if (notes["counts"][code].number < count) return "the count of " + code + " is short";
  }
  return "";
}

}  // namespace

// Returns an empty string when every analysis agrees, otherwise the first disagreement. The reader
// is a temporary that ends with this statement, so its references stay valid throughout.
std::string checkToldAnalyses(const JsonValue& document, const ExplainedSchema& schema) {
  return AnalysesReader(document, schema).read();
}
