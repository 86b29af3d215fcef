// The options' words. A value option takes the next argument, which must be
// one of its words; a form option (--json, --latex, --latex-fragment) may
// be repeated but not mixed with another form.

#include "explain/explain_options.h"

// Turns the words of a command line, or of one string of options, into an ExplainOptions, and
// holds the help text that describes them. parseExplainArguments walks the arguments once and
// hands each option to applyValue or applyForm, which write into the result being built. A refusal
// by either ends the walk with nothing, so no half-filled options get out. parseExplainOptions
// splits its string into words and goes through the same walk, so both entries accept the same
// options. The help repeats the option words by hand and has to change with the tables below.
const char kExplainHelp[] =
    "Shows step by step how the tableau chase decides whether the decomposition\n"
    "in the schema file SCHEMA is lossless-join. Beside the verdict, which they\n"
    "never change: the counterexample as a relation and its projections (lossy),\n"
    "the two-component test, dependency preservation and notes on the input.\n"
    "\n"
    "  --json                one JSON document instead of Markdown\n"
    "  --latex               a LaTeX document; --latex-fragment: its body alone\n"
    "  --order fast|passes   the tool's order of steps (the default), or the\n"
    "                        textbook's passes over the dependencies in file order\n"
    "  --stop fixpoint|first-row\n"
    "                        to the fixpoint (the default), or to the first all-a row\n"
    "  --notation rows|textbook\n"
    "                        symbols a and b<row> (the default), or a<column> and\n"
    "                        b<row><column>\n"
    "  --tableaux ends|each  the starting and final tableaux (the default), or also\n"
    "                        the tableau after each step\n"
    "  --columns file|bytes  columns in the order the file names the attributes (the\n"
    "                        default), or in byte order\n"
    "  --max-steps N         list only the first N steps (N: decimal digits; more\n"
    "                        than the chase takes lists them all)\n"
    "  --                    ends the options, for a SCHEMA whose name starts with -\n"
    "  --help                print this help and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "The explanation goes to standard output, the messages to standard error.\n"
    "Exit status: 0 after an explanation, whatever the verdict; 1 for a wrong\n"
    "command line, a schema that cannot be opened or read, or exhausted memory,\n"
    "each with its message, and without a message when standard output cannot\n"
    "be written.\n";

namespace {

// A count written in decimal digits alone, or nothing. A count beyond
// SIZE_MAX, more steps than any chase can take, is SIZE_MAX: every step.
std::optional<std::size_t> countOf(std::string_view text) {
  // Without this check an empty value would pass the loop untouched and count as 0.
  if (text.empty()) return std::nullopt;
  std::size_t count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    // The test comes before the multiplication, which could wrap. With a 64-bit size_t,
    // 1844674407370955161 followed by 5 still fits exactly, while a following 6 gives SIZE_MAX.
    // Once there, the count stays there, but the loop goes on so that a later non-digit still
    // refuses the word.
    count = count > (SIZE_MAX - digit) / 10 ? SIZE_MAX : count * 10 + digit;
  }
  return count;
}

// The index of `word` among the two words of a value option, or nothing.
std::optional<int> choiceOf(std::string_view word, const char* first, const char* second) {
  if (word == first) return 0;
  if (word == second) return 1;
  return std::nullopt;
}

// Applies the value option `name` with `value`; false when either is not an option's.
bool applyValue(std::string_view name, std::string_view value, ExplainOptions& options) {
  if (name == "--max-steps") {
    const std::optional<std::size_t> count = countOf(value);
    if (count) options.maxSteps = *count;
    return count.has_value();
  }
  // The position of a word is cast straight to the option's enum: "--order passes" gives 1, stored
  // as static_cast<StepOrder>(1). Each pair must therefore keep the order of the enumerators with
  // values 0 and 1.
  static const struct {
    const char* name;
    const char* words[2];
    void (*set)(ExplainOptions&, int);
  } kChoices[] = {
      {"--order",
       {"fast", "passes"},
       [](ExplainOptions& o, int v) { o.order = static_cast<StepOrder>(v); }},
      {"--stop",
       {"fixpoint", "first-row"},
       [](ExplainOptions& o, int v) { o.stop = static_cast<StopRule>(v); }},
      {"--notation",
       {"rows", "textbook"},
       [](ExplainOptions& o, int v) { o.notation = static_cast<Notation>(v); }},
      {"--tableaux",
       {"ends", "each"},
       [](ExplainOptions& o, int v) { o.tableaux = static_cast<TableauxShown>(v); }},
      {"--columns",
       {"file", "bytes"},
       [](ExplainOptions& o, int v) { o.columns = static_cast<ColumnOrder>(v); }},
  };
  for (const auto& choice : kChoices) {
    if (name != choice.name) continue;
    const std::optional<int> index = choiceOf(value, choice.words[0], choice.words[1]);
    if (index) choice.set(options, *index);
    return index.has_value();
  }
  return false;
}

// Has to name the same options as applyValue: one missing here would fall through to applyForm and
// be refused, its value never read.
bool isValueOption(std::string_view arg) {
  return arg == "--max-steps" || arg == "--order" || arg == "--stop" || arg == "--notation" ||
         arg == "--tableaux" || arg == "--columns";
}

// Sets the form that `arg` names; false when it is no form option or another form is set.
bool applyForm(std::string_view arg, ExplainOptions& options) {
  const bool json = arg == "--json";
  const LatexForm latex = arg == "--latex"            ? LatexForm::kDocument
                          : arg == "--latex-fragment" ? LatexForm::kFragment
                                                      : LatexForm::kNone;
  if (!json && latex == LatexForm::kNone) return false;
  // Relies on options that start with no form set. "--json --json" passes, as both fields agree;
  // "--latex --latex-fragment" fails on `latex`, and "--json --latex" on both fields.
  const bool formSet = options.json || options.latex != LatexForm::kNone;
  if (formSet && (options.json != json || options.latex != latex)) return false;
  options.json = json;
  options.latex = latex;
  return true;
}

}  // namespace

std::optional<ExplainArguments> parseExplainArguments(const std::vector<std::string>& args) {
  ExplainArguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" and an empty argument are operands too, as is everything after the first "--",
    // even a second "--". Operands are kept as positions in `args`, not as text, and their number
    // is left to the caller.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(i);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (isValueOption(arg)) {
      // The bounds test must come first, as it guards args[i + 1]. The next argument is taken as
      // the value whatever it looks like, so "--max-steps --" is refused instead of ending the
      // options. A repeated value option overwrites the earlier value.
      if (i + 1 == args.size() || !applyValue(arg, args[i + 1], parsed.options)) {
        return std::nullopt;
      }
      ++i;
    } else if (!applyForm(arg, parsed.options)) {
      return std::nullopt;
    }
  }
  return parsed;
}

std::optional<ExplainOptions> parseExplainOptions(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of(" \t", start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    // Skips the empty words that leading or doubled blanks would give, which would otherwise count
    // as operands. Only space and tab separate words.
    if (stop > start) words.emplace_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  const std::optional<ExplainArguments> parsed = parseExplainArguments(words);
  // There is no schema operand here, so any operand refuses the whole text; an empty text gives
  // the default options.
  if (!parsed || !parsed->operands.empty()) return std::nullopt;
  return parsed->options;
}
