// Line splitting, the attribute list, and reading whole files from streams.

#include "core/schema_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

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

// The splitting rule byte by byte, as it is defined: a name collects every
// byte but the separators; "-" is passed over where it starts an inner
// arrow, whose ">" closes the name into the lhs; "," closes it into the side
// of the last arrow.
FunctionalDependency splitByDefinition(const std::string& line) {
  FunctionalDependency dependency;
  std::string current;
  bool rightSide = false;
  const std::size_t n = line.size();
  for (std::size_t j = 0; j < n; ++j) {
    const char c = line[j];
    const bool inner = j > 0 && j + 1 < n;
    if (inner && c == '-' && line[j + 1] == '>') continue;
    if (inner && c == '>' && line[j - 1] == '-') {
      dependency.lhs.push_back(current);
      current.clear();
      rightSide = true;
    } else if (c == ',') {
      (rightSide ? dependency.rhs : dependency.lhs).push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  dependency.rhs.push_back(current);
  return dependency;
}

TEST(ParseDependencyLine, SplitsEveryShortLineAsTheDefinitionDoes) {
  // Every line of up to 7 bytes over "A,->" and one other byte.
  static const char kBytes[] = {'A', ',', '-', '>', ' '};
  std::vector<std::string> lines = {""};
  for (std::size_t at = 0; at < lines.size(); ++at) {
    if (lines[at].size() == 7) continue;
    for (const char c : kBytes) lines.push_back(lines[at] + c);
  }
  for (const std::string& line : lines) {
    AttributeNameSet names;
    ASSERT_EQ(parseDependencyLine(line, names), splitByDefinition(line)) << line;
  }
  EXPECT_EQ(lines.size(), 97656u);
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

ReadResult resultOf(const SchemaRead& read) {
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

// Reads `text` with both readers, expects them to agree, and gives what they read.
ReadResult readText(const std::string& text) {
  std::istringstream schema(text);
  std::istringstream again(text);
  const ReadResult result = resultOf(readSchema(schema));
  const ReadResult numbered = resultOf(readNumberedSchema(again));
  EXPECT_EQ(numbered.report, result.report);
  EXPECT_EQ(numbered.components, result.components);
  EXPECT_EQ(numbered.dependencies, result.dependencies);
  EXPECT_EQ(numbered.attributes, result.attributes);
  EXPECT_EQ(again.rdstate(), schema.rdstate()) << "the readers leave the stream in another state";
  return result;
}

TEST(ReadSchemaFile, CopiesLinesAndFillsSections) {
  using namespace std::string_literals;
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
      // Names that agree in their first bytes, or but for their length or a
      // trailing NUL, stay apart, however short or long; so do names that
      // share their 32-bit hash (Name77578 and Name98666, Name79149 and
      // Name164582; N76259 and N92078, N12954 and N108429, shorter).
      {"names that share a hash",
       "N76259,N12954,Name77578,Name79149\nN92078,N108429,N76259,Name98666,Name164582,Name77578\n",
       "N76259,N12954,Name77578,Name79149\nN92078,N108429,N76259,Name98666,Name164582,Name77578\n",
       "[N76259][N12954][Name77578][Name79149] | "
       "[N92078][N108429][N76259][Name98666][Name164582][Name77578]",
       "", "[N108429][N12954][N76259][N92078][Name164582][Name77578][Name79149][Name98666]"},
      {"names alike in their first bytes", "A,A\0,ABCDEFG,ABCDEFGH\nABCDEFGI,ABCDEFG\0,A\0,A\n"s,
       "A,A\0,ABCDEFG,ABCDEFGH\nABCDEFGI,ABCDEFG\0,A\0,A\n"s,
       "[A][A\0][ABCDEFG][ABCDEFGH] | [ABCDEFGI][ABCDEFG\0][A\0][A]"s, "",
       "[A][A\0][ABCDEFG][ABCDEFG\0][ABCDEFGH][ABCDEFGI]"s},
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
  for (SchemaRead (*reader)(std::istream&) : {readSchema, readNumberedSchema}) {
    FailingBuffer buffer("A,B\nB,C\n\nB->C\nC->");
    std::istream schema(&buffer);
    const SchemaRead read = reader(schema);
    EXPECT_TRUE(schema.bad());
    EXPECT_EQ(read.report, "A,B\nB,C\n\nB->C\n");
    EXPECT_EQ(read.decomposition.size(), 2u);
    EXPECT_EQ(read.dependencies.size(), 1u);
  }
}

TEST(ReadSchemaFile, StreamErrorGoesOnAsTheBuffersExceptionWhereBadThrows) {
  for (SchemaRead (*reader)(std::istream&) : {readSchema, readNumberedSchema}) {
    FailingBuffer buffer("A,B\n\nA->B");
    std::istream schema(&buffer);
    schema.exceptions(std::ios::badbit);
    EXPECT_THROW(reader(schema), std::runtime_error);
    EXPECT_TRUE(schema.bad());
  }
}

// Lines that arrive in pieces, as through a pipe: the buffer hands out a few
// bytes per refill, so lines span refills and the reader must not wait for
// more than one.
class TrickleBuffer : public std::streambuf {
 public:
  TrickleBuffer(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}

 protected:
  int_type underflow() override {
    if (at_ >= text_.size()) return traits_type::eof();
    const std::size_t count = std::min(piece_, text_.size() - at_);
    setg(text_.data() + at_, text_.data() + at_, text_.data() + at_ + count);
    at_ += count;
    return traits_type::to_int_type(text_[at_ - count]);
  }

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

TEST(ReadSchemaFile, ReadersAgreeOnLinesInPieces) {
  const std::string text = "A,BC,DEF\n,\nG\n\nA,B->C\n->\nX,Y,Z->W,V\n\nnot read\n";
  for (const std::size_t piece : {1, 2, 3, 5, 64}) {
    TrickleBuffer plain(text, piece);
    TrickleBuffer numbered(text, piece);
    std::istream first(&plain);
    std::istream second(&numbered);
    const ReadResult expected = resultOf(readSchema(first));
    const ReadResult got = resultOf(readNumberedSchema(second));
    EXPECT_EQ(got.report, expected.report) << piece;
    EXPECT_EQ(got.components, expected.components) << piece;
    EXPECT_EQ(got.dependencies, expected.dependencies) << piece;
    EXPECT_EQ(got.attributes, expected.attributes) << piece;
    EXPECT_EQ(second.rdstate(), first.rdstate()) << piece;
  }
}

// Keeps what each flush of the report delivered: the reader flushes once a
// line, after the line and its line end.
class FlushRecorder : public std::streambuf {
 public:
  std::vector<std::string> flushed;

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) pending_.push_back(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override {
    flushed.push_back(std::exchange(pending_, std::string()));
    return 0;
  }

 private:
  std::string pending_;
};

TEST(ReadSchemaFile, EachLineIsFlushedWithItsLineEnd) {
  const std::string longName(5000, 'L');  // longer than a piece that goes with its line end
  const struct {
    const char* comment;
    std::string text;
    std::vector<std::string> flushed;
  } cases[] = {
      {"short lines", "A,B\nB\n\nA->B\n\nnot read\n", {"A,B\n", "B\n", "\n", "A->B\n", "\n"}},
      {"no final line end", "A,B\n\nA->B", {"A,B\n", "\n", "A->B\n"}},
      {"a long line", "A," + longName + "\nB\n", {"A," + longName + "\n", "B\n"}},
      {"a long last line", "A\n" + longName, {"A\n", longName + "\n"}},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{3}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.comment) + ", pieces of " + std::to_string(piece));
      TrickleBuffer input(c.text, piece);  // in pieces of 3, lines span the reader's blocks
      std::istream schema(&input);
      FlushRecorder recorder;
      std::ostream report(&recorder);
      NumberedSchema read;
      readSchemaFile(schema, report, read);
      EXPECT_EQ(recorder.flushed, c.flushed);
      EXPECT_TRUE(report.good());
    }
  }
}

}  // namespace
