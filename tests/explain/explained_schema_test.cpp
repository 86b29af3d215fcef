// What readExplainedSchema gathers beside the tool's reading: the facts of
// the lines' bytes, and the count of the lines after the end of the reading,
// which never fails the reading.

#include "explain/explained_schema.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Feeds small schemas, given as raw bytes, to readExplainedSchema and checks the line facts it
// returns beside the components and dependencies. Whole inputs go through schemaOf, while the
// read-error test puts its own stream over FailingBuffer, because a string stream cannot fail
// halfway. In the expected values line numbers count from 1, with 0 for no such line, but a
// dependency is an index from 0.
ExplainedSchema schemaOf(const std::string& bytes) {
  std::istringstream in(bytes);
  return readExplainedSchema(in);
}

TEST(ReadExplainedSchema, FactsOfTheLines) {
  const ExplainedSchema plain = schemaOf("A,B\nB,C\n\nB->C\n");
  EXPECT_FALSE(plain.lines.byteOrderMark);
  EXPECT_EQ(plain.lines.crLines, 0u);
  EXPECT_TRUE(plain.lines.blankLookingLines.empty());
  EXPECT_TRUE(plain.lines.oddArrows.empty());
  // No blank line follows the dependencies, so the reading ran to the end of the input and no end
  // line is recorded.
  EXPECT_EQ(plain.lines.endLine, 0u);

  // The literal is split because a hex escape takes every hex digit that follows: without the
  // break, the A would be read as part of \xBF.
  EXPECT_TRUE(schemaOf("\xEF\xBB\xBF"
                       "A\n")
                  .lines.byteOrderMark);
  EXPECT_TRUE(schemaOf("\xEF\xBB\xBF\n").lines.byteOrderMark);
  // Two of the mark's three bytes are not a mark.
  EXPECT_FALSE(schemaOf("\xEF\xBB\nA\n").lines.byteOrderMark);
  // The mark counts only as the very first bytes of the input, not at the start of a later line,
  // even when the lines before it are empty.
  EXPECT_FALSE(schemaOf("A\n\xEF\xBB\xBF"
                        "B\n")
                   .lines.byteOrderMark);
  EXPECT_FALSE(schemaOf("\n\xEF\xBB\xBF"
                        "B\n")
                   .lines.byteOrderMark);

  const ExplainedSchema windows = schemaOf("A,B\r\n \t\r\nB\r\n");
  EXPECT_EQ(windows.lines.crLines, 3u);
  EXPECT_EQ(windows.lines.firstCrLine, 1u);
  EXPECT_EQ(windows.lines.blankLookingLines, (std::vector<std::size_t>{2}));
  EXPECT_EQ(windows.componentLines.size(), 3u);  // the line of blanks is a component
}

TEST(ReadExplainedSchema, ArrowsAsWritten) {
  static const struct {
    const char* line;
    std::size_t arrows;
    bool emptyLeft, emptyRight;
    bool odd;  // listed among the odd arrows
  } cases[] = {
      {"A->B", 1, false, false, false},   {"A , B -> C", 1, false, false, false},
      {"A-->B", 1, false, false, false},  // the lhs is "A-"
      {"A->B-", 1, false, false, false},  {"A", 0, false, false, true},
      {"->B", 1, true, false, true},      {"  ->B", 1, true, false, true},
      {"A->", 1, false, true, true},      {"A-> \t", 1, false, true, true},
      {"A->B->C", 2, false, false, true}, {"->->", 2, true, true, true},
      {"-", 0, false, false, true},
  };
  for (const auto& c : cases) {
    // X->Y takes index 0, so the line under test is dependency 1. An odd line still counts as a
    // dependency, hence the count of 2 for every case.
    const ExplainedSchema schema = schemaOf(std::string("A\n\nX->Y\n") + c.line + "\n");
    ASSERT_EQ(schema.dependencyCount(), 2u);
    ASSERT_EQ(schema.lines.oddArrows.size(), c.odd ? 1u : 0u) << c.line;
    if (!c.odd) continue;
    const DependencyLineShape& shape = schema.lines.oddArrows.front();
    EXPECT_EQ(shape.dependency, 1u) << c.line;
    EXPECT_EQ(shape.arrows, c.arrows) << c.line;
    EXPECT_EQ(shape.emptyLeft, c.emptyLeft) << c.line;
    EXPECT_EQ(shape.emptyRight, c.emptyRight) << c.line;
  }
}

TEST(ReadExplainedSchema, CountsTheLinesAfterTheEnd) {
  static const struct {
    const char* schema;
    std::size_t endLine, lines, textLines, firstTextLine;
  } cases[] = {
      {"A\n\nA->B\n", 0, 0, 0, 0},
      {"A\n\nA->B\n\n", 4, 0, 0, 0},
      {"A\n\nA->B\n\nX\n\n \nY", 4, 4, 2, 5},
      {"A\n\nA->B\n\n\n\nZ\n", 4, 3, 1, 7},
      {"A\n\nA->B\n\nA\n\nB->C\n", 4, 3, 2, 5},
  };
  for (const auto& c : cases) {
    const ExplainedSchema schema = schemaOf(c.schema);
    EXPECT_EQ(schema.lines.endLine, c.endLine) << c.schema;
    EXPECT_EQ(schema.lines.linesAfterEnd, c.lines) << c.schema;
    EXPECT_EQ(schema.lines.textLinesAfterEnd, c.textLines) << c.schema;
    EXPECT_EQ(schema.lines.firstTextLineAfterEnd, c.firstTextLine) << c.schema;
    EXPECT_TRUE(schema.lines.afterEndCounted) << c.schema;
    EXPECT_EQ(schema.dependencyCount(), 1u) << c.schema;
  }
  // Up to kLinesAfterEndBytes: exactly that many is counted whole, more is cut.
  const std::string head = "A\n\nA->B\n\n";
  const std::string full(kLinesAfterEndBytes, 'x');
  EXPECT_TRUE(schemaOf(head + full).lines.afterEndCounted);
  EXPECT_EQ(schemaOf(head + full).lines.textLinesAfterEnd, 1u);
  // Half the limit in newlines, then a run of x that crosses it: the empty lines and the one line
  // cut short are counted, which gives the half plus 1.
  const ExplainedSchema cut = schemaOf(head + std::string(kLinesAfterEndBytes / 2, '\n') + full);
  EXPECT_FALSE(cut.lines.afterEndCounted);
  EXPECT_EQ(cut.lines.linesAfterEnd, kLinesAfterEndBytes / 2 + 1);
}

// Serves its bytes up to `failAt`, then fails as a disk would.
class FailingBuffer : public std::streambuf {
 public:
  // failAt must be above zero, since underflow reports the first byte as available.
  FailingBuffer(std::string bytes, std::size_t failAt)
      : bytes_(std::move(bytes)), failAt_(failAt) {}

 protected:
  int_type underflow() override {
    // The second refill throws. The istream catches this, sets badbit and rethrows it only when
    // its exception mask holds badbit, which is why the tests set that mask.
    if (served_) throw std::ios_base::failure("read error");
    served_ = true;
    setg(bytes_.data(), bytes_.data(), bytes_.data() + failAt_);
    return traits_type::to_int_type(bytes_[0]);
  }

 private:
  std::string bytes_;
  std::size_t failAt_;
  bool served_ = false;
};

TEST(ReadExplainedSchema, AReadErrorAfterTheEndOnlyCutsTheCount) {
  const std::string bytes = "A,B\n\nA->B\n\nmore\nlines\n";
  FailingBuffer buffer(bytes, bytes.find("lines"));
  std::istream in(&buffer);
  in.exceptions(std::ios::badbit);
  ExplainedSchema schema;
  ASSERT_NO_THROW(schema = readExplainedSchema(in));
  EXPECT_EQ(schema.dependencyCount(), 1u);
  EXPECT_FALSE(schema.lines.afterEndCounted);
  EXPECT_EQ(schema.lines.linesAfterEnd, 1u);
  EXPECT_EQ(schema.lines.firstTextLineAfterEnd, 5u);
  // The stream as the reader left it.
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.exceptions(), std::ios::badbit);

  // Before the end, the error is the reading's: it goes on to the caller.
  FailingBuffer early(bytes, bytes.find("->"));
  std::istream failing(&early);
  failing.exceptions(std::ios::badbit);
  EXPECT_THROW(readExplainedSchema(failing), std::ios_base::failure);
}

}  // namespace
