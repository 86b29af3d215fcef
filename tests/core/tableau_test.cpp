// Column lookup, the starting tableau and the distinguished-row check.

#include "core/tableau.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

TEST(FindAttributeIndex, AnswersFirstPositionOrLength) {
  static const struct {
    AttributeList attributes;
    const char* name;
    std::ptrdiff_t index;
  } cases[] = {
      {{"A", "B", "C"}, "A", 0},
      {{"A", "B", "C"}, "C", 2},
      {{"A", "B", "C"}, "D", 3},
      {{"A", "B", "C"}, "a", 3},
      {{"A", "B", "C"}, "", 3},
      {{"", "A"}, "", 0},
      {{}, "A", 0},
      {{"A", "B", "B"}, "B", 1},
      {{"A "}, "A", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findAttributeIndex(c.attributes, c.name), c.index) << c.name;
  }
}

TEST(BuildInitialTableau, ZeroWhereTheComponentNamesTheAttribute) {
  static const struct {
    std::vector<std::string> components;
    AttributeList attributes;
    const char* dump;
  } cases[] = {
      {{"A,B", "B,C"}, {"A", "B", "C"}, "0 0 1 / 2 0 0"},
      {{"A,B,C", "A"}, {"A", "B", "C"}, "0 0 0 / 0 2 2"},
      // Order and repetition within a component make no difference.
      {{"B,A,B", "C"}, {"A", "B", "C"}, "0 0 1 / 2 2 0"},
      {{"A", "a"}, {"A", "a"}, "0 1 / 2 0"},
      {{"A,", "B"}, {"", "A", "B"}, "0 0 1 / 2 2 0"},
      // An attribute that no component names, and a name without a column.
      {{"A,B", "A,B"}, {"A", "B", "C"}, "0 0 1 / 0 0 2"},
      {{"A,X"}, {"A", "B"}, "0 1"},
      // Equal components give equal zeros and their own row symbols.
      {{"A", "A", "B"}, {"A", "B"}, "0 1 / 0 2 / 3 0"},
      // A list that holds a name twice has a 0 in both columns.
      {{"A", "B"}, {"A", "A", "B"}, "0 0 1 / 2 2 0"},
      {{}, {"A"}, ""},
      {{"A", "B"}, {}, " / "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildInitialTableau(decompositionOf(c.components), c.attributes).dump(), c.dump);
  }
}

TEST(HasDistinguishedRow, LooksForARowOfZeros) {
  static const struct {
    const char* dump;
    std::size_t columns;
    bool expected;
  } cases[] = {
      {"0 0 1 / 2 0 0", 3, false},
      {"0 0 0 / 2 0 0", 3, true},
      {"1 0 / 0 0", 2, true},
      {"", 3, false},
      {" / ", 0, true},
      {"0", 1, true},
      {"-1 0 / 0 -1", 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasDistinguishedRow(tableauFromDump(c.dump, c.columns)), c.expected) << c.dump;
  }
}

TEST(Tableau, KeepsShapeAndCellsHoweverTheyAreStored) {
  const Tableau plain = Tableau::withRowSymbols(2, 3);
  EXPECT_EQ(plain.dump(), "1 1 1 / 2 2 2");
  EXPECT_EQ(plain.rowCount(), 2u);
  EXPECT_EQ(plain.columnCount(), 3u);
  EXPECT_EQ(plain.storedCellCount(), 0u);
  // Column 2 stores row 0's own symbol and row 1's -7; the other columns store nothing.
  const Tableau stored = Tableau::fromColumns(2, {{0, 1}, {1, -7}}, {0, 0, 0, 2});
  EXPECT_EQ(stored.cell(0, 2), 1);
  EXPECT_EQ(stored.cell(1, 2), -7);
  EXPECT_EQ(stored.cell(1, 1), 2);
  EXPECT_EQ(stored, tableauFromDump("1 1 1 / 2 2 -7"));
  EXPECT_EQ(tableauFromDump("1 1 1 / 2 2 -7").storedCellCount(), 1u);
  EXPECT_NE(stored, plain);
  EXPECT_EQ(Tableau::fromColumns(2, {{0, 1}}, {0, 0, 0, 1}), plain);
  EXPECT_NE(Tableau::withRowSymbols(0, 1), Tableau::withRowSymbols(0, 2));
  EXPECT_NE(Tableau::withRowSymbols(1, 1), Tableau::withRowSymbols(2, 1));
}

TEST(Tableau, CountsTheZerosOfEachRow) {
  const Tableau tableau = tableauFromDump("0 0 1 / 2 0 0 / 0 0 0");
  EXPECT_EQ(tableau.zeroCount(0), 2u);
  EXPECT_EQ(tableau.zeroCount(1), 2u);
  EXPECT_EQ(tableau.zeroCount(2), 3u);
}

}  // namespace
