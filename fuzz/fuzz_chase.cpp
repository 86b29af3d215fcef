// Fuzz target: the chase on tableaux, dependency lists and attribute lists
// built from the bytes, including ones that no schema file gives: any
// signed start symbols, repeated symbols, repeated or unsorted names in the
// attribute list, empty lhs or rhs, repeated dependencies, no rows, no
// columns. Every dependency name has a column (the chase ends the process
// on one without). Checked on the chased tableau:
//   - it is cell for cell the tableau that the plain reference chase leaves;
//   - it is a fixpoint: no two rows agree on a dependency's lhs columns and
//     differ on one of its rhs columns, and chasing it again changes nothing;
//   - no symbol rose, every symbol was in its column at the start, and a 0
//     stayed 0 unless its column started with a negative symbol;
//   - the dependency and attribute lists are unchanged;
//   - the chase recorded as steps, with the proof of a lossless verdict,
//     passes the checker that replays them on the plain matrix.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/chase.h"
#include "core/schema_types.h"
#include "core/tableau.h"
#include "explain/proof_forest.h"
#include "explain_checker.h"
#include "reference_chase.h"

namespace {

// Kept to the tableau's cells, shape and comparison, so that the target
// builds whatever the tableau's storage is.
constexpr Symbol kZero = 0;

constexpr std::size_t kMaxRows = 12;
constexpr std::size_t kMaxColumns = 8;
constexpr std::size_t kMaxDependencies = 10;
constexpr std::size_t kMaxSideNames = 4;

// A few names, some differing only in case, a blank or a high byte.
const char* const kNames[] = {"A", "B", "C", "D", "", "a", "A ", "\xE9"};

struct Case {
  AttributeList attributes;
  DependencyList dependencies;
  SymbolMatrix start;
};

Symbol symbolFrom(FuzzedDataProvider& input) {
  const std::uint8_t choice = input.ConsumeIntegral<std::uint8_t>();
  if (choice < 224) return static_cast<Symbol>(choice % 16) - 3;  // -3 .. 12, often repeated
  switch (choice % 4) {
    case 0:
      return std::numeric_limits<Symbol>::min();
    case 1:
      return std::numeric_limits<Symbol>::max();
    default:
      return input.ConsumeIntegral<Symbol>();
  }
}

std::vector<AttributeName> sideFrom(FuzzedDataProvider& input, const AttributeList& attributes) {
  std::vector<AttributeName> names;
  if (attributes.empty()) return names;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, kMaxSideNames);
  for (std::size_t j = 0; j < count; ++j) {
    names.push_back(
        attributes[input.ConsumeIntegralInRange<std::size_t>(0, attributes.size() - 1)]);
  }
  return names;
}

Case caseFrom(FuzzedDataProvider& input) {
  Case c;
  const std::size_t rows = input.ConsumeIntegralInRange<std::size_t>(0, kMaxRows);
  const std::size_t columns = input.ConsumeIntegralInRange<std::size_t>(0, kMaxColumns);
  const bool sorted = input.ConsumeBool();
  for (std::size_t k = 0; k < columns; ++k) {
    c.attributes.push_back(kNames[input.ConsumeIntegralInRange<std::size_t>(0, 7)]);
  }
  if (sorted) std::sort(c.attributes.begin(), c.attributes.end());
  // Either a starting tableau as a decomposition gives it (0 or the row
  // symbol) or any symbols at all.
  const bool likeADecomposition = input.ConsumeBool();
  c.start.assign(rows, std::vector<Symbol>(columns));
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t k = 0; k < columns; ++k) {
      c.start[i][k] = likeADecomposition
                          ? (input.ConsumeBool() ? kZero : static_cast<Symbol>(i + 1))
                          : symbolFrom(input);
    }
  }
  const std::size_t dependencies = input.ConsumeIntegralInRange<std::size_t>(0, kMaxDependencies);
  for (std::size_t d = 0; d < dependencies; ++d) {
    if (d > 0 && input.ConsumeIntegralInRange<int>(0, 7) == 0) {
      c.dependencies.push_back(c.dependencies[d - 1]);  // a repeated dependency
      continue;
    }
    FunctionalDependency dependency;
    dependency.lhs = sideFrom(input, c.attributes);
    dependency.rhs = sideFrom(input, c.attributes);
    c.dependencies.push_back(dependency);
  }
  return c;
}

std::string describe(const Case& c) {
  std::ostringstream text;
  text << "attributes:";
  for (const AttributeName& name : c.attributes) text << " [" << name << "]";
  text << "\ndependencies:";
  for (const FunctionalDependency& dependency : c.dependencies) {
    text << ' ';
    writeDependency(text, dependency);
  }
  text << "\nstart: " << Tableau::fromRows(c.attributes.size(), c.start).dump() << '\n';
  return text.str();
}

[[noreturn]] void fail(const Case& c, const char* what, const Tableau& chased) {
  std::fprintf(stderr, "fuzz_chase: %s\n%schased: %s\n", what, describe(c).c_str(),
               chased.dump().c_str());
  std::abort();
}

// The columns of a side, looked up once for the checks below.
std::vector<std::size_t> columnsOf(const AttributeList& attributes,
                                   const std::vector<AttributeName>& side) {
  std::vector<std::size_t> columns;
  for (const AttributeName& name : side) {
    columns.push_back(static_cast<std::size_t>(findAttributeIndex(attributes, name)));
  }
  return columns;
}

bool agreeOn(const SymbolMatrix& m, std::size_t i, std::size_t k,
             const std::vector<std::size_t>& columns) {
  for (const std::size_t c : columns) {
    if (m[i][c] != m[k][c]) return false;
  }
  return true;
}

// Whether `chased` (as a matrix) is a fixpoint: no two rows agree on a
// dependency's lhs columns and differ on one of its rhs columns.
bool isFixpoint(const Case& c, const SymbolMatrix& chased) {
  for (const FunctionalDependency& dependency : c.dependencies) {
    const std::vector<std::size_t> lhs = columnsOf(c.attributes, dependency.lhs);
    const std::vector<std::size_t> rhs = columnsOf(c.attributes, dependency.rhs);
    for (std::size_t i = 0; i < chased.size(); ++i) {
      for (std::size_t k = i + 1; k < chased.size(); ++k) {
        if (agreeOn(chased, i, k, lhs) && !agreeOn(chased, i, k, rhs)) return false;
      }
    }
  }
  return true;
}

// What is wrong with the symbols of `chased` against the start, or nullptr:
// none rose, each was in its column at the start, and a 0 stayed 0 unless
// its column started with a negative symbol.
const char* symbolProblem(const Case& c, const SymbolMatrix& chased) {
  const std::size_t rows = c.start.size();
  for (std::size_t k = 0; k < c.attributes.size(); ++k) {
    bool negative = false;
    for (std::size_t i = 0; i < rows; ++i) negative = negative || c.start[i][k] < 0;
    for (std::size_t i = 0; i < rows; ++i) {
      const Symbol now = chased[i][k];
      if (now > c.start[i][k]) return "a symbol rose";
      bool wasInColumn = false;
      for (std::size_t r = 0; r < rows; ++r) wasInColumn = wasInColumn || c.start[r][k] == now;
      if (!wasInColumn) return "a symbol that its column never held";
      if (!negative && c.start[i][k] == kZero && now != kZero) return "a 0 was replaced";
    }
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const Case c = caseFrom(input);
  const std::size_t columns = c.attributes.size();
  const std::size_t rows = c.start.size();

  Tableau chased = Tableau::fromRows(columns, c.start);
  if (chased.rowCount() != rows || chased.columnCount() != columns) {
    fail(c, "tableau has the wrong shape", chased);
  }
  const AttributeList attributes = c.attributes;
  const DependencyList dependencies = c.dependencies;
  chaseToFixpoint(chased, dependencies, attributes);
  if (attributes != c.attributes || dependencies != c.dependencies) {
    fail(c, "the chase changed its lists", chased);
  }
  if (chased.rowCount() != rows || chased.columnCount() != columns) {
    fail(c, "the chase changed the shape", chased);
  }

  SymbolMatrix reference = c.start;
  referenceChase(reference, c.dependencies, c.attributes);
  if (!(chased == Tableau::fromRows(columns, reference))) {
    std::fprintf(stderr, "reference: %s\n", Tableau::fromRows(columns, reference).dump().c_str());
    fail(c, "the chase differs from the reference chase", chased);
  }

  // The cells once, as a matrix: the checks below look at each many times.
  const SymbolMatrix after = toMatrix(chased);
  if (!isFixpoint(c, after)) {
    fail(c, "not a fixpoint: rows agree on the lhs but differ on the rhs", chased);
  }
  if (const char* problem = symbolProblem(c, after)) fail(c, problem, chased);

  Tableau again = Tableau::fromRows(columns, after);
  chaseToFixpoint(again, c.dependencies, c.attributes);
  if (!(again == chased)) fail(c, "chasing the fixpoint again changed it", again);

  const ChaseRecord record =
      recordChase(Tableau::fromRows(columns, c.start), c.dependencies, c.attributes);
  const std::string wrong = checkChaseRecord(c.start, c.dependencies, c.attributes, record);
  if (!wrong.empty()) fail(c, ("the recorded chase: " + wrong).c_str(), record.chased);
  return 0;
}
