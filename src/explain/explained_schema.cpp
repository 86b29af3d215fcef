// The reader's copy of the lines goes to a buffer that keeps no bytes: it
// counts lines, tells the sections apart by their blank lines as the reader
// does, checks UTF-8 and gathers the facts of LineFacts as the bytes pass.
// A line may reach it in pieces; every fact is kept across them.

#include "explain/explained_schema.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <utility>

#include "core/schema_reader.h"
#include "explain/display.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// What one line's bytes have shown so far.
struct LineScan {
  bool empty = true;
  bool onlyBlanks = true;  // spaces, tabs and CRs
  char last = 0;
  std::uint32_t arrows = 0;  // counted in dependency lines only, up to UINT32_MAX
  bool textBeforeFirstArrow = false;
  bool textSinceArrow = false;  // since the last arrow, or the start
  bool pendingDash = false;     // the last byte was '-': text, or half of an arrow

  void feedArrows(std::string_view bytes) {
    for (const char c : bytes) {
      if (pendingDash) {
        pendingDash = false;
        if (c == '>') {
          if (arrows == 0) textBeforeFirstArrow = textSinceArrow;
          arrows += arrows < UINT32_MAX;
          textSinceArrow = false;
          continue;
        }
        textSinceArrow = true;
      }
      if (c == '-') {
        pendingDash = true;
      } else if (!isBlank(c)) {
        textSinceArrow = true;
      }
    }
  }

  DependencyLineShape shape(std::size_t dependency) const {
    const bool textAtEnd = textSinceArrow || pendingDash;
    return {static_cast<std::uint32_t>(dependency), arrows, arrows > 0 && !textBeforeFirstArrow,
            arrows > 0 && !textAtEnd};
  }
};

class LineCounter : public std::streambuf {
 public:
  LineNumbers componentLines;
  LineNumbers dependencyLines;
  Utf8Validator utf8;
  LineFacts facts;

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    std::string_view rest(bytes, static_cast<std::size_t>(count));
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
      takeLine(rest.substr(0, end));
      endLine();
      rest.remove_prefix(end + 1);
    }
    takeLine(rest);
    return count;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::to_int_type('\n'))) {
      endLine();  // the reader's line end, one byte alone
    } else if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char byte = traits_type::to_char_type(c);
      xsputn(&byte, 1);
    }
    return traits_type::not_eof(c);
  }

 private:
  void takeLine(std::string_view bytes) {
    if (bytes.empty()) return;
    utf8.feed(bytes);
    if (head_.size() < 3) head_.append(bytes.substr(0, 3 - head_.size()));
    scan_.empty = false;
    scan_.last = bytes.back();
    scan_.onlyBlanks = scan_.onlyBlanks && std::all_of(bytes.begin(), bytes.end(), isBlank);
    if (blankLines_ > 0) scan_.feedArrows(bytes);
  }

  void endLine() {
    utf8.feed("\n");
    ++line_;
    if (line_ == 1) facts.byteOrderMark = head_ == "\xEF\xBB\xBF";
    if (scan_.empty) {
      if (++blankLines_ == 2) facts.endLine = line_;
    } else {
      noteLine();
    }
    scan_ = LineScan();
  }

  void noteLine() {
    if (scan_.last == '\r' && facts.crLines++ == 0) facts.firstCrLine = line_;
    if (scan_.onlyBlanks) facts.blankLookingLines.push_back(line_);
    if (blankLines_ == 0) {
      componentLines.add(line_);
      return;
    }
    const DependencyLineShape shape = scan_.shape(dependencyLines.size());
    if (shape.arrows != 1 || shape.emptyLeft || shape.emptyRight) facts.oddArrows.push_back(shape);
    dependencyLines.add(line_);
  }

  std::size_t line_ = 0;
  std::size_t blankLines_ = 0;
  std::string head_;  // the first three bytes of the file
  LineScan scan_;
};

// Counts the lines that follow the end of the reading: first the bytes that the reader took
// from the stream past its lines, then straight from the stream's buffer so that the
// stream's state stays as the reader left it. A byte is taken only when the buffer holds it
// already, and a failure to fill the buffer only ends the count.
void countLinesAfterEnd(std::istream& schema, std::string_view readAhead, LineFacts& facts) {
  std::streambuf* const source = schema.rdbuf();
  char chunk[4096];
  std::size_t seen = 0;
  bool lineOpen = false;
  bool lineHasText = false;
  bool atEnd = false;
  const auto endOfLine = [&] {
    ++facts.linesAfterEnd;
    if (lineHasText && facts.textLinesAfterEnd++ == 0) {
      facts.firstTextLineAfterEnd = facts.endLine + facts.linesAfterEnd;
    }
    lineOpen = lineHasText = false;
  };
  const auto count = [&](const char* bytes, std::size_t got) {
    for (std::size_t i = 0; i < got; ++i) {
      if (bytes[i] == '\n') {
        endOfLine();
      } else {
        lineOpen = true;
        lineHasText = lineHasText || !isBlank(bytes[i]);
      }
    }
    seen += got;
  };
  count(readAhead.data(), std::min(readAhead.size(), kLinesAfterEndBytes));
  try {
    while (source != nullptr) {
      if (std::streambuf::traits_type::eq_int_type(source->sgetc(),
                                                   std::streambuf::traits_type::eof())) {
        atEnd = true;
        break;
      }
      if (seen == kLinesAfterEndBytes) break;
      const std::size_t held = static_cast<std::size_t>(source->in_avail());
      const std::size_t want = std::min({held, sizeof chunk, kLinesAfterEndBytes - seen});
      count(chunk,
            static_cast<std::size_t>(source->sgetn(chunk, static_cast<std::streamsize>(want))));
    }
  } catch (const std::exception&) {
    // A read error or exhausted memory past the tool's reading: the count stops here.
  }
  if (lineOpen) endOfLine();
  facts.afterEndCounted = atEnd;
}

// The lists of `read` by column: names in byte order, each once, and the dependencies' sides
// as names again (the chase looks their columns up by name).
void takeLists(const NumberedSchema& read, ExplainedSchema& result) {
  const std::vector<std::uint32_t> columnOf = columnsOfNames(read);
  result.attributes.resize(read.nameCount());
  for (std::uint32_t k = 0; k < read.nameCount(); ++k) {
    result.attributes[columnOf[k]] = read.name(k);
  }
  ComponentColumns& components = result.components;
  components.columns.reserve(read.componentNames.size());
  for (std::size_t at = 0; at < read.componentNames.size(); ++at) {
    components.columns.push_back(columnOf[read.componentNames[at]]);
  }
  components.ends.assign(read.componentEnds.data(),
                         read.componentEnds.data() + read.componentEnds.size());
  ComponentColumns& sides = result.dependencyColumns;
  sides.columns.reserve(read.sideNames.size());
  for (std::size_t at = 0; at < read.sideNames.size(); ++at) {
    sides.columns.push_back(columnOf[read.sideNames[at]]);
  }
  sides.ends.assign(read.sideEnds.data(), read.sideEnds.data() + read.sideEnds.size());
}

}  // namespace

std::vector<std::size_t> LineNumbers::list() const {
  std::vector<std::size_t> lines(count);
  for (std::size_t i = 0; i < count; ++i) lines[i] = first + i;
  return lines;
}

FunctionalDependency ExplainedSchema::dependency(std::size_t d) const {
  const auto names = [&](std::span<const std::uint32_t> columns) {
    std::vector<AttributeName> list;
    list.reserve(columns.size());
    for (const std::uint32_t k : columns) list.push_back(attributes[k]);
    return list;
  };
  return {names(dependencyColumns[2 * d]), names(dependencyColumns[2 * d + 1])};
}

DependencyList dependencyListOf(const ExplainedSchema& schema) {
  DependencyList list;
  list.reserve(schema.dependencyCount());
  for (std::size_t d = 0; d < schema.dependencyCount(); ++d) list.push_back(schema.dependency(d));
  return list;
}

DependencySides dependencySidesOf(const ExplainedSchema& schema) {
  const ComponentColumns& sides = schema.dependencyColumns;
  std::vector<std::size_t> sizes(sides.size());
  for (std::size_t i = 0; i < sides.size(); ++i) sizes[i] = sides[i].size();
  return sidesOf(sides.columns, sizes);
}

Component componentNames(const ExplainedSchema& schema, std::size_t i) {
  Component names;
  for (const std::uint32_t k : schema.components[i]) names.push_back(schema.attributes[k]);
  return names;
}

Decomposition decompositionOf(const ExplainedSchema& schema) {
  Decomposition decomposition;
  decomposition.reserve(schema.components.size());
  for (std::size_t i = 0; i < schema.components.size(); ++i) {
    decomposition.push_back(componentNames(schema, i));
  }
  return decomposition;
}

Tableau startTableauOf(const ExplainedSchema& schema) {
  const ComponentColumns& components = schema.components;
  return tableauOfZeros(components.size(), schema.attributes.size(),
                        [&](std::uint32_t i, auto emit) {
                          for (const std::uint32_t k : components[i]) emit(k);
                        });
}

ExplainedSchema readExplainedSchema(std::istream& schema, LinesAfterEnd after) {
  ExplainedSchema result;
  std::string readAhead;
  LineCounter counter;
  std::ostream lines(&counter);
  // The counter allocates as lines pass; a stream would swallow its
  // std::bad_alloc and go on with the line numbers short. With badbit among
  // its exceptions it throws it on, unchanged.
  lines.exceptions(std::ios::badbit);
  {
    // Each distinct name once while reading; the numbered lists go once taken.
    NumberedSchema read;
    readSchemaFile(schema, lines, read, readAhead);
    takeLists(read, result);
  }
  result.componentLines = counter.componentLines;
  result.dependencyLines = counter.dependencyLines;
  result.utf8 = counter.utf8.valid();
  result.lines = std::move(counter.facts);
  if (result.lines.endLine != 0 && after == LinesAfterEnd::kCount) {
    countLinesAfterEnd(schema, readAhead, result.lines);
  } else if (result.lines.endLine != 0) {
    result.lines.afterEndCounted = false;
    result.lines.afterEndLooked = false;
  }
  return result;
}
