// The reader's copy of the lines goes to a buffer that keeps no bytes: it
// counts lines, tells the sections apart by their blank lines as the reader
// does, and checks UTF-8 as the bytes pass.

#include "explain/explained_schema.h"

#include <ostream>
#include <streambuf>
#include <string_view>
#include <utility>

#include "core/schema_reader.h"
#include "explain/display.h"

namespace {

class LineCounter : public std::streambuf {
 public:
  std::vector<std::size_t> componentLines;
  std::vector<std::size_t> dependencyLines;
  Utf8Validator utf8;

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
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char byte = traits_type::to_char_type(c);
      xsputn(&byte, 1);
    }
    return traits_type::not_eof(c);
  }

 private:
  void takeLine(std::string_view bytes) {
    if (bytes.empty()) return;
    lineEmpty_ = false;
    utf8.feed(bytes);
  }

  void endLine() {
    utf8.feed("\n");
    ++line_;
    if (lineEmpty_) {
      ++blankLines_;
    } else {
      (blankLines_ == 0 ? componentLines : dependencyLines).push_back(line_);
    }
    lineEmpty_ = true;
  }

  std::size_t line_ = 0;
  std::size_t blankLines_ = 0;
  bool lineEmpty_ = true;
};

}  // namespace

ExplainedSchema readExplainedSchema(std::istream& schema) {
  ExplainedSchema result;
  LineCounter counter;
  std::ostream lines(&counter);
  // The counter allocates as lines pass; a stream would swallow its
  // std::bad_alloc and go on with the line numbers short. With badbit among
  // its exceptions it throws it on, unchanged.
  lines.exceptions(std::ios::badbit);
  AttributeNameSet names;
  readSchemaFile(schema, lines, result.decomposition, result.dependencies, names);
  result.attributes = buildAttributeList(names);
  result.componentLines = std::move(counter.componentLines);
  result.dependencyLines = std::move(counter.dependencyLines);
  result.utf8 = counter.utf8.valid();
  return result;
}
