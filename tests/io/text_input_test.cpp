// The schema's text stream: CR LF pairs read as LF, every other byte as
// stored; and reading whole schema files through it.

#include "io/text_input.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>

#include "core/schema_reader.h"
#include "test_util.h"

namespace {

std::string readAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kLongLine(4095, 'x');

TEST(CrLfToLfBuffer, ReadsEachCrLfPairAsLf) {
  static const struct {
    const char* comment;
    std::string stored;
    std::string read;
  } cases[] = {
      {"empty", "", ""},
      {"CR LF lines", "A,B\r\nB,C\r\n\r\nB->C\r\n", "A,B\nB,C\n\nB->C\n"},
      {"LF lines stay", "A,B\nB,C\n", "A,B\nB,C\n"},
      {"lone CR inside a line", "A\rB\r\n", "A\rB\n"},
      {"CR before CR LF", "A\r\r\n", "A\r\n"},
      {"CR at the end", "A\r\nB\r", "A\nB\r"},
      {"LF CR is not a pair", "A\n\rB", "A\n\rB"},
      {"1A, NUL and high bytes", std::string("A\x1A\0\xE9\r\nB", 8),
       std::string("A\x1A\0\xE9\nB", 7)},
      // Pairs where this buffer fills up, before and across its end.
      {"pair ends the first fill", kLongLine + "\r\nA", kLongLine + "\nA"},
      {"pair after the first fill", kLongLine + "x\r\nA", kLongLine + "x\nA"},
      {"pair across the first fill", kLongLine + "xx\r\nA", kLongLine + "xx\nA"},
  };
  for (const auto& c : cases) {
    std::stringbuf source(c.stored);
    CrLfToLfBuffer lines(&source);
    std::istream in(&lines);
    EXPECT_EQ(readAll(in), c.read) << c.comment;
  }
}

TEST(TextInputFile, ReadsTheLineEndsOfThisPlatform) {
  TempDir dir;
  // Long lines put CR LF pairs at the ends of the file's own buffer too.
  for (const std::size_t length : {0u, 1u, 511u, 512u, 4095u, 4096u, 8191u, 8192u, 70000u}) {
    const std::string line(length, 'x');
    const std::string stored = line + "\r\n" + line + "\r\n\x1A\r\n\rA\r";
    writeFile(dir / "schema.txt", stored);
    TextInputFile in((dir / "schema.txt").string().c_str());
    ASSERT_TRUE(in.is_open());
#ifdef _WIN32
    EXPECT_EQ(readAll(in), line + "\n" + line + "\n\x1A\n\rA\r") << length;
#else
    EXPECT_EQ(readAll(in), stored) << length;
#endif
    in.close();
    EXPECT_FALSE(in.fail()) << length;
  }
}

TEST(TextInputFile, MissingFileDoesNotOpen) {
  TempDir dir;
  TextInputFile in((dir / "missing.txt").string().c_str());
  EXPECT_FALSE(in.is_open());
  EXPECT_TRUE(in.fail());
}

TEST(TextInputFile, SchemaWithCrLfLineEnds) {
  TempDir dir;
  writeFile(dir / "schema.txt", "A,B\r\nB,C\r\n\r\nB->C\r\n");
  TextInputFile schema((dir / "schema.txt").string().c_str());
  const SchemaRead read = readSchema(schema);
  std::ostringstream forms;
  for (const FunctionalDependency& dependency : read.dependencies) {
    writeDependency(forms, dependency);
  }
#ifdef _WIN32
  // The same lines and names as with LF line ends.
  EXPECT_EQ(read.report, "A,B\nB,C\n\nB->C\n");
  ASSERT_EQ(read.decomposition.size(), 2u);
  EXPECT_EQ(bracketed(read.decomposition[0]) + bracketed(read.decomposition[1]), "[A][B][B][C]");
  EXPECT_EQ(forms.str(), "B->C");
  EXPECT_EQ(bracketed(read.attributes), "[A][B][C]");
#else
  // The CR ends every name that ends a line, and no line is blank.
  EXPECT_EQ(read.report, "A,B\r\nB,C\r\n\r\nB->C\r\n");
  EXPECT_EQ(read.decomposition.size(), 4u);
  EXPECT_TRUE(read.dependencies.empty());
  EXPECT_EQ(bracketed(read.attributes), "[\r][A][B][B\r][B->C\r][C\r]");
#endif
}

}  // namespace
