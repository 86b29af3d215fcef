// lossless-join-explain [--json] [--max-steps N] [--] SCHEMA: reads the
// schema file as lossless-join does and writes to standard output how the
// tableau chase reaches its verdict, as Markdown or, with --json, as one JSON
// document; --max-steps N lists only the first N steps. Standard output is
// the document alone: the messages, lossless-join's and the usage line for a
// wrong command line, go to standard error, after whatever part of the
// document was already written, which stays a clean prefix of it.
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

#include "explain/explain.h"
#include "explain/explained_schema.h"
#include "io/text_input.h"
#include "io/text_output.h"
#include "io/tool_start.h"

// Wildcard patterns in the arguments are expanded before wmain runs.
#include "io/expand_wildcards.h"

namespace {

constexpr char kUsage[] = "Usage: lossless-join-explain [--json] [--max-steps N] SCHEMA";
// --help: after the usage line, the options and where output and messages go.
constexpr char kHelp[] =
    "Shows step by step how the tableau chase decides whether the decomposition\n"
    "in the schema file SCHEMA is lossless-join.\n"
    "\n"
    "  --json         one JSON document instead of Markdown\n"
    "  --max-steps N  list only the first N steps (N: decimal digits; more than\n"
    "                 the chase takes lists them all)\n"
    "  --             ends the options, for a SCHEMA whose name starts with -\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "The explanation goes to standard output, the messages to standard error.\n"
    "Exit status: 0 after an explanation, whatever the verdict; 1 for a wrong\n"
    "command line, a schema that cannot be opened or read, or exhausted memory,\n"
    "each with its message, and without a message when standard output cannot\n"
    "be written.\n";

// A count written in decimal digits alone, or nothing. A count beyond
// SIZE_MAX, more steps than any chase can take, is SIZE_MAX: every step.
std::optional<std::size_t> countOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    count = count > (SIZE_MAX - digit) / 10 ? SIZE_MAX : count * 10 + digit;
  }
  return count;
}

struct CommandLine {
  ExplainOptions options;
  const ArgumentChar* schema = nullptr;
};

// The options and the one SCHEMA, or nothing for a wrong command line. "--"
// ends the options, so that a file whose name starts with "-" can be named.
std::optional<CommandLine> parse(int argc, ArgumentChar* argv[]) {
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string text = argumentText(argv[i]);
    const std::string_view arg = text;
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (line.schema != nullptr) return std::nullopt;
      line.schema = argv[i];
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--json") {
      line.options.json = true;
    } else if (arg == "--max-steps" && i + 1 < argc && countOf(argumentText(argv[i + 1]))) {
      line.options.maxSteps = *countOf(argumentText(argv[++i]));
    } else {
      return std::nullopt;
    }
  }
  if (line.schema == nullptr) return std::nullopt;
  return line;
}

// Ends the document: its status, 1 when any of it did not arrive.
int closeDocument(DescriptorOutput& out) {
  out.close();
  return out.fail() ? 1 : 0;
}

int run(const CommandLine& line, DescriptorOutput& out) {
  const std::filesystem::path path = argumentPath(line.schema);
  TextInputFile schema(path);
  throwIfOutOfMemory(schema.is_open());
  if (!isReadableSchema(schema, path)) return printFailure(kFileOpenError, std::cerr);
  // A read error (not the end of the file) surfaces as the stream's failure;
  // exhausted memory goes on as std::bad_alloc.
  schema.exceptions(std::ios::badbit);
  ExplainedSchema explained;
  try {
    explained = readExplainedSchema(schema);
  } catch (const std::ios_base::failure&) {
    return printFailure(kFileReadError, std::cerr);
  }
  schema.close();
  // A failed write ends the run at once, without a message: nothing more of
  // the document could arrive.
  out.exceptions(std::ios::badbit);
  try {
    writeExplanation(out, explained, line.options);
  } catch (const std::ios_base::failure&) {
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
  // Its buffer is a member: nothing allocates before the handler below.
  DescriptorOutput out(kStandardOutput);
  try {
    const std::string first = argc == 2 ? argumentText(argv[1]) : std::string();
    if (first == "--version") {
      out << "lossless-join-explain " LJ_VERSION "\n";
      return closeDocument(out);
    }
    if (first == "--help") {
      out << kUsage << '\n' << kHelp;
      return closeDocument(out);
    }
    const std::optional<CommandLine> line = parse(argc, argv);
    if (!line) return printFailure(kUsage, std::cerr);
    return run(*line, out);
  } catch (const std::bad_alloc&) {
    // What the document holds so far goes out first; the message follows it.
    out.exceptions(std::ios::goodbit);
    out.flush();
    return printFailure(kOutOfMemory, std::cerr);
  }
}
