// The random cases.

#include "random_case.h"

#include <algorithm>
#include <sstream>

#include "test_util.h"

// Draws random inputs from the caller's generator, so the sequence of picks decides each case and
// adding or moving one changes the cases after it. One function builds a tableau's rows, names and
// dependencies in memory, and another prints such a case on one line. The third writes schema text
// instead: component lines, an empty line, then dependency lines.
RandomCase randomCase(std::mt19937& random) {
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  RandomCase c;
  const int rowCount = pick(0, 7);
  const int columnCount = pick(0, 6);
  // With a pool one smaller than the column count some name must repeat: 4 columns over A to C.
  // The max keeps the pick below valid when the difference is 0 or less.
  const int namePool = std::max(1, columnCount - pick(0, 1));
  for (int k = 0; k < columnCount; ++k) {
    c.attributes.push_back(std::string(1, static_cast<char>('A' + pick(0, namePool - 1))));
  }
  const bool arbitrary = pick(0, 3) == 0;
  const int zeroOdds = pick(1, 3);
  for (int i = 0; i < rowCount; ++i) {
    std::vector<Symbol> row;
    for (int k = 0; k < columnCount; ++k) {
      // Unless arbitrary, a cell is 0 with odds from 1 in 2 to 1 in 4, else its row's own symbol i
      // + 1.
      row.push_back(arbitrary ? pick(-2, rowCount + 1) : (pick(0, zeroOdds) == 0 ? 0 : i + 1));
    }
    c.rows.push_back(row);
  }
  // Without names, the picks below would ask for the invalid range 0 to -1.
  if (columnCount == 0) return c;
  for (int d = pick(0, 7); d > 0; --d) {
    FunctionalDependency dependency;
    for (int j = pick(0, 2); j > 0; --j) {
      dependency.lhs.push_back(c.attributes[pick(0, columnCount - 1)]);
    }
    for (int j = pick(1, 2); j > 0; --j) {
      dependency.rhs.push_back(c.attributes[pick(0, columnCount - 1)]);
    }
    c.dependencies.push_back(dependency);
  }
  return c;
}

std::string describe(const RandomCase& c) {
  std::ostringstream text;
  text << "start " << Tableau::fromRows(c.attributes.size(), c.rows).dump() << ", attributes "
       << bracketed(c.attributes) << ", dependencies";
  for (const FunctionalDependency& dependency : c.dependencies) {
    writeDependency(text << ' ', dependency);
  }
  return text.str();
}

std::string randomSchema(std::mt19937& random, int maxRows) {
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  static const char* const kNames[] = {"E", "D", "C", "B", "A", "", "A B", "\xE9", "a\\b"};
  // Three times in four only the first five names can occur; otherwise the pool is 5 to 9 and can
  // reach the odd ones.
  const int pool = pick(1, 5) + (pick(0, 3) == 0 ? 4 : 0);
  const auto name = [&] { return std::string(kNames[pick(0, pool - 1)]); };
  std::string schema;
  for (int i = pick(0, maxRows); i > 0; --i) {
    for (int j = pick(1, 3); j > 0; --j) schema += name() + (j > 1 ? "," : "");
    schema += '\n';
  }
  schema += '\n';
  for (int d = pick(0, 7); d > 0; --d) {
    for (int j = pick(0, 2); j > 0; --j) schema += name() + (j > 1 ? "," : "");
    schema += "->";
    for (int j = pick(1, 2); j > 0; --j) schema += name() + (j > 1 ? "," : "");
    schema += '\n';
  }
  return schema;
}
