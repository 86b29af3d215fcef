// lossless-join-explain [OPTIONS] [--] SCHEMA: reads the schema file as
// lossless-join does and writes to standard output how the tableau chase
// reaches its verdict, as Markdown, as one JSON document (--json) or as
// LaTeX (--latex, --latex-fragment); the other options (explain_options.h)
// choose the steps and how they are shown, and --max-steps N lists only the
// first N steps. Standard output is the document alone: the messages,
// lossless-join's and the usage line for a wrong command line, go to
// standard error, after whatever part of the document was already written,
// which stays a clean prefix of it.
//
// Exit status: 0 after an explanation, whatever the verdict, and after
// --help and --version; 1 for a wrong command line, a file that cannot be
// opened or read, or exhausted memory, each with its message, and without
// a message when standard output cannot be written or closed; -1 from the
// chase's "error".

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "explain/explain.h"
#include "explain/explain_options.h"
#include "explain/explained_schema.h"
#include "io/background_output.h"
#include "io/text_input.h"
#include "io/text_output.h"
#include "io/tool_start.h"

// Wildcard patterns in the arguments are expanded before wmain runs.
#include "io/expand_wildcards.h"

namespace {

struct CommandLine {
  ExplainOptions options;
  const ArgumentChar* schema = nullptr;
};

// The options and the one SCHEMA, or nothing for a wrong command line.
std::optional<CommandLine> parse(int argc, ArgumentChar* argv[]) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(argumentText(argv[i]));
  const std::optional<ExplainArguments> parsed = parseExplainArguments(args);
  if (!parsed || parsed->operands.size() != 1) return std::nullopt;
  return CommandLine{parsed->options, argv[parsed->operands.front() + 1]};
}

// The writes of the document, made by a thread of their own once started. Once one of them
// has failed, nothing more is taken, so that the document's stream goes bad at its next
// write, as it would at once without the thread.
class DocumentWrites : public BackgroundBuffer {
 public:
  using BackgroundBuffer::BackgroundBuffer;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return failed() ? 0 : BackgroundBuffer::xsputn(s, n);
  }
};

// Standard output as DescriptorOutput writes it (each byte handed on once, one write call
// per buffer's worth), with the write calls made by the thread of DocumentWrites once
// writeInBackground() is called: the same calls, while the explanation goes on. Where there
// are no threads (Windows) the calls are made here, as without it. Its buffers are members:
// nothing allocates before the thread is started.
class DocumentOutput : public std::ostream {
 public:
  DocumentOutput() : std::ostream(nullptr), sink_(kStandardOutput) { rdbuf(&buffer_); }
  ~DocumentOutput() override { finishWrites(); }

  void writeInBackground() { writes_.start(); }
  /// Hands on what is buffered and waits until every write is made; false when one failed.
  bool finishWrites() {
    const bool passed = buffer_.pubsync() == 0;
    return writes_.finish() && passed;
  }
  /// Makes every write and closes standard output; a failure of either sets failbit.
  void close() {
    if (!finishWrites()) setstate(std::ios::failbit);
    if (!closeDescriptor(kStandardOutput)) setstate(std::ios::failbit);
  }

 private:
  DescriptorBuffer sink_;
  DocumentWrites writes_{&sink_};
  WriteOnceBuffer buffer_{&writes_};
};

// Ends the document: its status, 1 when any of it did not arrive.
int closeDocument(DocumentOutput& out) {
  out.close();
  return out.fail() ? 1 : 0;
}

int run(const CommandLine& line, DocumentOutput& out) {
  const std::filesystem::path path = argumentPath(line.schema);
  TextInputFile schema(path);
  throwIfOutOfMemory(schema.is_open());
  if (!isReadableSchema(schema, path)) return printFailure(kFileOpenError, std::cerr);
  // A read error (not the end of the file) surfaces as the stream's failure;
  // exhausted memory goes on as std::bad_alloc.
  schema.exceptions(std::ios::badbit);
  // Only a regular file is read past the end of the reading: a FIFO or terminal could wait.
  std::error_code error;
  const LinesAfterEnd after =
      std::filesystem::is_regular_file(path, error) ? LinesAfterEnd::kCount : LinesAfterEnd::kSkip;
  ExplainedSchema explained;
  try {
    explained = readExplainedSchema(schema, after);
  } catch (const std::ios_base::failure&) {
    return printFailure(kFileReadError, std::cerr);
  }
  schema.close();
  // A failed write ends the run without a message, at the document's next
  // write (or where the schema section, written while the chase runs, ends):
  // nothing more of the document could arrive.
  out.exceptions(std::ios::badbit);
  // The writes go on while the explanation is made, for a schema worth a thread.
  if (worthThreads(explained)) out.writeInBackground();
  bool writeFailed = false;
  try {
    writeExplanation(out, explained, line.options);
  } catch (const std::ios_base::failure&) {
    writeFailed = true;
  }
  // Left once the failure is handled, so that its exception is gone.
  if (writeFailed) {
    out.exceptions(std::ios::goodbit);
    out.finishWrites();
    std::exit(1);
  }
  // The lists go back to the system with the process, as in lossless-join.
  std::exit(closeDocument(out));
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
#else
int main(int argc, char* argv[]) {
#endif
  // Before any file is opened: none may become standard output.
  if (!prepareToolStart()) return 1;
  DocumentOutput out;
  try {
    const std::string first = argc == 2 ? argumentText(argv[1]) : std::string();
    if (first == "--version") {
      out << "lossless-join-explain " LJ_VERSION "\n";
      return closeDocument(out);
    }
    if (first == "--help") {
      out << kExplainUsage << '\n' << kExplainHelp;
      return closeDocument(out);
    }
    const std::optional<CommandLine> line = parse(argc, argv);
    if (!line) return printFailure(kExplainUsage, std::cerr);
    return run(*line, out);
  } catch (const std::bad_alloc&) {
    // What the document holds so far goes out first; the message follows it.
    out.exceptions(std::ios::goodbit);
    out.finishWrites();
    return printFailure(kOutOfMemory, std::cerr);
  }
}
