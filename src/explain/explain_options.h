// The options of an explanation and the one parser of their words, shared
// by the explain command's command line and the web calls (which take the
// same words in one string). Every option works with every other: the order
// and the stop choose the chase's steps, the notation, the tableaux and the
// columns how they are shown, and the form how it is written.

#ifndef LOSSLESS_JOIN_EXPLAIN_EXPLAIN_OPTIONS_H_
#define LOSSLESS_JOIN_EXPLAIN_EXPLAIN_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The order of the steps: the tool's worklist (fast) or the textbook's passes.
enum class StepOrder : std::uint8_t { kFast, kPasses };
/// Where the chase stops: at its fixpoint, or after the first step that makes a row all a.
enum class StopRule : std::uint8_t { kFixpoint, kFirstRow };
/// The symbols: `a` and `b<row>` (rows), or `a<column>` and `b<row><column>` (textbook).
enum class Notation : std::uint8_t { kRows, kTextbook };
/// The tableaux shown: the start and the end, or also the one after each step.
enum class TableauxShown : std::uint8_t { kEnds, kEach };
/// The order of the columns shown: as the file first names the attributes, or in byte order.
enum class ColumnOrder : std::uint8_t { kFile, kBytes };
/// The LaTeX forms: none (Markdown or JSON), a whole document, or its body alone.
enum class LatexForm : std::uint8_t { kNone, kDocument, kFragment };

struct ExplainOptions {
  bool json = false;                // JSON instead of Markdown
  std::size_t maxSteps = SIZE_MAX;  // steps written out; the others are only counted
  StepOrder order = StepOrder::kFast;
  StopRule stop = StopRule::kFixpoint;
  Notation notation = Notation::kRows;
  TableauxShown tableaux = TableauxShown::kEnds;
  ColumnOrder columns = ColumnOrder::kFile;
  LatexForm latex = LatexForm::kNone;  // when set, the form (the parser never sets it with json)
};

/// The usage line that a wrong command line prints.
inline constexpr char kExplainUsage[] =
    "Usage: lossless-join-explain [--json | --latex | --latex-fragment] [--order fast|passes] "
    "[--stop fixpoint|first-row] [--notation rows|textbook] [--tableaux ends|each] "
    "[--columns file|bytes] [--max-steps N] [--] SCHEMA";

/// What --help prints after the usage line: what the command does, one line per option, where
/// output and messages go, the exit status.
extern const char kExplainHelp[];

struct ExplainArguments {
  ExplainOptions options;
  std::vector<std::size_t> operands;  // positions in the arguments of those that are not options
};

/// The options among `args` (the arguments after the command's name) and the positions of the
/// other arguments; nothing for an unknown option, a missing or bad value, or two forms. "--"
/// ends the options; "-" and every argument not starting with "-" is an operand. A later value
/// of the same option replaces an earlier one.
std::optional<ExplainArguments> parseExplainArguments(const std::vector<std::string>& args);

/// The options in `text`, words separated by blanks or tabs, as the web calls take them; nothing
/// when parseExplainArguments refuses them or finds an operand.
std::optional<ExplainOptions> parseExplainOptions(std::string_view text);

#endif  // LOSSLESS_JOIN_EXPLAIN_EXPLAIN_OPTIONS_H_
