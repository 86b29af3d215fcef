// Line splitting, the attribute list, and reading whole files from streams.

#include "core/schema_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <streambuf>

#include "test_util.h"

namespace {

TEST(ParseComponentLine, SplitsAtEveryComma) {
  static const struct {
    const char* line;
    const char* names;
  } cases[] = {
      {"A,B", "[A][B]"},
      {"A", "[A]"},
      {",A", "[][A]"},
      {"A,", "[A][]"},
      {"A,,B", "[A][][B]"},
      {",", "[][]"},
      {"A,A", "[A][A]"},
      // No arrow in this section, and blanks belong to the names.
      {"A->B", "[A->B]"},
      {" A , B ", "[ A ][ B ]"},
      {"A\r", "[A\r]"},
  };
  for (const auto& c : cases) {
    AttributeNameSet names;
    const Component component = parseComponentLine(c.line, names);
    EXPECT_EQ(bracketed(component), c.names) << c.line;
    EXPECT_EQ(names, AttributeNameSet(component.begin(), component.end())) << c.line;
  }
}

TEST(ParseDependencyLine, SplitsSidesAtArrowsAndCommas) {
  static const struct {
    const char* line;
    const char* lhs;
    const char* rhs;
  } cases[] = {
      {"A,B->C,D", "[A][B]", "[C][D]"},
      {"AB->CD", "[AB]", "[CD]"},
      // Without an arrow the last name is the rhs.
      {"A,B,C", "[A][B]", "[C]"},
      {"A", "", "[A]"},
      // Every arrow closes a name into the lhs.
      {"A->B->C", "[A][B]", "[C]"},
      {"A,B->C,D->E", "[A][B][D]", "[C][E]"},
      // At either end of the line "-" and ">" are ordinary characters.
      {"->A", "[-]", "[A]"},
      {"->B,C", "[-]", "[B][C]"},
      {"A->", "", "[A>]"},
      {"A,B->", "[A]", "[B>]"},
      {"->", "", "[->]"},
      {"-", "", "[-]"},
      {">", "", "[>]"},
      {"A-B", "", "[A-B]"},
      {"A>B", "", "[A>B]"},
      {"A- >B", "", "[A- >B]"},
      {"A-->B", "[A-]", "[B]"},
      {"A->>B", "[A]", "[>B]"},
      {"A->-B", "[A]", "[-B]"},
      // Empty names.
      {",A->B", "[][A]", "[B]"},
      {"A,->B", "[A][]", "[B]"},
      {"A->,B", "[A]", "[][B]"},
      {"A->B,", "[A]", "[B][]"},
      {",", "[]", "[]"},
      {"A,,B->C", "[A][][B]", "[C]"},
      // Blanks and carriage returns stay in the names.
      {"A, B -> C", "[A][ B ]", "[ C]"},
      {" A->B ", "[ A]", "[B ]"},
      {"A->B\r", "[A]", "[B\r]"},
  };
  for (const auto& c : cases) {
    AttributeNameSet names;
    const FunctionalDependency dependency = parseDependencyLine(c.line, names);
    EXPECT_EQ(bracketed(dependency.lhs), c.lhs) << c.line;
    EXPECT_EQ(bracketed(dependency.rhs), c.rhs) << c.line;
    AttributeNameSet expected(dependency.lhs.begin(), dependency.lhs.end());
    expected.insert(dependency.rhs.begin(), dependency.rhs.end());
    EXPECT_EQ(names, expected) << c.line;
  }
}

TEST(BuildAttributeList, SortsBytewiseAsUnsigned) {
  AttributeNameSet names;
  parseComponentLine("b,B,,AB,A,a,Z10,Z2,\xE9,~,A", names);
  EXPECT_EQ(bracketed(buildAttributeList(names)), "[][A][AB][B][Z10][Z2][a][b][~][\xE9]");
  EXPECT_TRUE(buildAttributeList({}).empty());
}

// The report copy and the lists that one schema text gives.
struct ReadResult {
  std::string report;
  std::string components;    // components joined by " | "
  std::string dependencies;  // text forms joined by " | "
  std::string attributes;
};

ReadResult readText(const std::string& text) {
  const SchemaRead read = readSchemaText(text);
  ReadResult result{read.report, "", "", bracketed(read.attributes)};
  for (const Component& component : read.decomposition) {
    if (!result.components.empty()) result.components += " | ";
    result.components += bracketed(component);
  }
  std::ostringstream forms;
  for (std::size_t i = 0; i < read.dependencies.size(); ++i) {
    if (i > 0) forms << " | ";
    writeDependency(forms, read.dependencies[i]);
  }
  result.dependencies = forms.str();
  return result;
}

TEST(ReadSchemaFile, CopiesLinesAndFillsSections) {
  static const struct {
    const char* comment;
    std::string text;
    std::string report;
    std::string components;
    std::string dependencies;
    std::string attributes;
  } cases[] = {
      {"empty file", "", "", "", "", ""},
      {"whole file", "A,B,C\nC,D\n\nA->D\nD,B->C\n\nX->Y\n", "A,B,C\nC,D\n\nA->D\nD,B->C\n\n",
       "[A][B][C] | [C][D]", "A->D | D,B->C", "[A][B][C][D]"},
      {"no blank line", "A,B\nB,C", "A,B\nB,C\n", "[A][B] | [B][C]", "", "[A][B][C]"},
      {"first line blank", "\nA->B\nC\n", "\nA->B\nC\n", "", "A->B | ->C", "[A][B][C]"},
      {"two blank lines", "A\n\n\nB->C\n", "A\n\n\n", "[A]", "", "[A]"},
      {"blanks and CR are not blank", " \n\r\n\n", " \n\r\n\n", "[ ] | [\r]", "", "[\r][ ]"},
      {"arrow is a name among components", "A->B\n", "A->B\n", "[A->B]", "", "[A->B]"},
      {"names met twice", "A,A\nA\n\nA->A\n", "A,A\nA\n\nA->A\n", "[A][A] | [A]", "A->A", "[A]"},
      {"NUL and high bytes", std::string("A\0B,\xFF\n", 6), std::string("A\0B,\xFF\n", 6),
       std::string("[A\0B][\xFF]", 8), "", std::string("[A\0B][\xFF]", 8)},
  };
  for (const auto& c : cases) {
    const ReadResult result = readText(c.text);
    EXPECT_EQ(result.report, c.report) << c.comment;
    EXPECT_EQ(result.components, c.components) << c.comment;
    EXPECT_EQ(result.dependencies, c.dependencies) << c.comment;
    EXPECT_EQ(result.attributes, c.attributes) << c.comment;
  }
}

// Delivers a fixed text, then fails as a disk would.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override { throw std::runtime_error("read error"); }

 private:
  std::string text_;
};

TEST(ReadSchemaFile, StreamErrorEndsReadingAndKeepsWhatWasBuilt) {
  FailingBuffer buffer("A,B\nB,C\n\nB->C\nC->");
  std::istream schema(&buffer);
  const SchemaRead read = readSchema(schema);
  EXPECT_TRUE(schema.bad());
  EXPECT_EQ(read.report, "A,B\nB,C\n\nB->C\n");
  EXPECT_EQ(read.decomposition.size(), 2u);
  EXPECT_EQ(read.dependencies.size(), 1u);
}

}  // namespace
