// Fault injection over whole runs of the tool's commands. With the shim
// library preloaded (fault_shim.cpp), for each command of kCommands, each way
// a call can fail and N = 1, 2, ... until a run sees no injected fault, the
// command runs on each input with its N-th call of that kind failing, and
// every run is checked:
//   - it ends with its whole output and status 0 (no fault, one that is
//     retried: EINTR, a short read or write, or an allocation that returned
//     null to a caller with a fallback), or with the fault's message and
//     status 1; never by a signal, a hang or another status;
//   - it prints that message or nothing where its messages go, and nothing
//     else there (so no sanitizer finding either);
//   - its output is a prefix of its output without a fault: for
//     lossless-join the report (the lines read, a blank line and the
//     verdict), for the other commands standard output;
//   - the schema file is left as it was.
// Prints per command and way of failing the injection points tried and
// held; exits 0 only if every point held and every count reached a run
// without a fault.
//
// The commands: lossless-join, whose output is its report and whose
// messages go to standard output; lossless-join-explain, whose output is
// standard output and whose messages go to standard error, with each option
// set of the table; and the web page's calls lj_report and lj_explain, run
// natively by web_core_run, which hands them the schema's bytes as the
// page's worker does and follows the explain command's conventions; and
// practice mode's lj_practice after one move.
//
// With --mended it runs instead the table of faults that once went wrong,
// each with the outcome it must have.
//
// Usage: fault_run [--mended] [--only TEXT] --shim SHIM --examples DIR --tool PATH
//                  [--explain PATH] [--web-core PATH]
// --only keeps the commands whose name contains TEXT; a command whose
// program is not given is left out.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const std::string kLossless = "vesztes\xE9gmentes";
const std::string kLossy = "vesztes\xE9ges";

// A run that takes longer than this is taken for a hang and killed.
constexpr unsigned kTimeoutSeconds = 60;
// No input here has nearly this many calls of one kind; reaching it means
// that the counting never ends.
constexpr long kMaxPoints = 100000;

// How a run must end after a fault: retried (the whole output, status 0)
// or with the message of one kind of failure and status 1.
enum class Outcome { kRetried, kNoMemory, kReadError, kWriteError, kOpenError };

// A way of failing: the calls counted and how the chosen one fails.
struct Fault {
  const char* kind;
  const char* mode;
  Outcome outcome;
};

const Fault kFaults[] = {
    {"alloc", "ENOMEM", Outcome::kNoMemory},   {"read", "EIO", Outcome::kReadError},
    {"read", "short", Outcome::kRetried},      {"read", "EINTR", Outcome::kRetried},
    {"write", "ENOSPC", Outcome::kWriteError}, {"write", "EIO", Outcome::kWriteError},
    {"write", "full", Outcome::kWriteError},   {"write", "partial", Outcome::kWriteError},
    {"write", "short", Outcome::kRetried},     {"write", "EINTR", Outcome::kRetried},
    {"close", "EIO", Outcome::kWriteError},    {"open", "EACCES", Outcome::kOpenError},
    {"open", "EMFILE", Outcome::kOpenError},
};

// The executables under test. The tool writes a report file and prints its
// messages on standard output; the others write their output on standard
// output and their messages on standard error, and a failed write of
// standard output ends them with status 1 alone.
enum class Program { kTool, kExplain, kWebCore };

struct Command {
  const char* name;
  Program program;
  std::vector<std::string> options;  // before the schema
  const char* sameAs;  // the command whose output without a fault this one's must equal
};

// One row per command: each option set of the explain command is a row, as
// is each way of calling the web core.
const Command kCommands[] = {
    {"lossless-join", Program::kTool, {}, nullptr},
    {"lossless-join-explain", Program::kExplain, {}, nullptr},
    {"lossless-join-explain --json", Program::kExplain, {"--json"}, nullptr},
    {"lossless-join-explain --max-steps 1", Program::kExplain, {"--max-steps", "1"}, nullptr},
    {"lossless-join-explain --latex, textbook, passes to the first all-a row, each tableau",
     Program::kExplain,
     {"--latex", "--order", "passes", "--stop", "first-row", "--notation", "textbook", "--tableaux",
      "each"},
     nullptr},
    {"lossless-join-explain --json --tableaux each --columns bytes --stop first-row",
     Program::kExplain,
     {"--json", "--tableaux", "each", "--columns", "bytes", "--stop", "first-row"},
     nullptr},
    {"lj_report", Program::kWebCore, {"--report"}, "lossless-join"},
    {"lj_report windows", Program::kWebCore, {"--report", "--windows"}, nullptr},
    {"lj_explain", Program::kWebCore, {"--explain"}, "lossless-join-explain --json"},
    {"lj_practice", Program::kWebCore, {"--practice"}, nullptr},
};

// lossless-join and lj_report (with LF line ends), which give the report.
bool writesReport(const Command& command) {
  return command.program == Program::kTool ||
         command.options == std::vector<std::string>{"--report"};
}

// The message that `program` must print for `outcome`; nullptr when the
// fault is retried, "" for status 1 without a message.
const char* messageFor(Program program, Outcome outcome) {
  switch (outcome) {
    case Outcome::kRetried:
      return nullptr;
    case Outcome::kNoMemory:
      return "Out of memory!";
    case Outcome::kReadError:
      return "File read error!";
    case Outcome::kWriteError:
      return program == Program::kTool ? "File write error!" : "";
    case Outcome::kOpenError:
      return "File open error!";
  }
  return nullptr;
}

// A schema file to run on; `reports` only for lossless-join and lj_report,
// whose reading and report it is there to stress.
struct Input {
  std::string name;
  std::string bytes;
  bool reports = false;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out.flush());
}

// `rows` components of 1 to 8 attributes out of `attributes` (row 7 with
// `longRow` of them when that is not 0), a blank line, and `dependencies`
// with left sides of 1 to 3 attributes. Fixed seeds.
std::string randomSchema(std::uint64_t seed, int rows, std::uint64_t attributes, int dependencies,
                         std::uint64_t longRow) {
  std::uint64_t state = seed;
  auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  };
  std::string text;
  auto names = [&](std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
      if (i > 0) text += ',';
      text += 'A';
      text += std::to_string(next(attributes));
    }
  };
  for (int row = 0; row < rows; ++row) {
    names(row == 7 && longRow != 0 ? longRow : 1 + next(8));
    text += '\n';
  }
  text += '\n';
  for (int row = 0; row < dependencies; ++row) {
    names(1 + next(3));
    text += "->";
    names(1);
    text += '\n';
  }
  return text;
}

// 32 rows over 80 attributes: a tableau of 2,560 cells, which the
// explanation shows in part. Row 1 holds all but A79, which the last
// dependency gives it: lossless after 18 steps.
std::string partialTableauSchema() {
  std::string text;
  for (int k = 0; k < 79; ++k) text += (k == 0 ? "A" : ",A") + std::to_string(k);
  return text + "\nA0,A79\n" + randomSchema(1, 30, 80, 14, 0) + "A0->A79\n";
}

std::vector<Input> inputs(const fs::path& examples) {
  return {
      {"empty", ""},
      {"lossless.txt", readFile(examples / "lossless.txt")},
      {"lossy.txt", readFile(examples / "lossy.txt")},
      // 200 rows, one with 300 names: longer than the report's write buffer
      // takes in one piece.
      {"random-200", randomSchema(12, 120, 60, 79, 300), true},
      {"partial-tableau", partialTableauSchema()},
      {"after-second-blank", "A,B\nB,C\n\nB->C\n\nnot read\nA->B\n"},
      // Names that the explanation quotes or decodes: empty, blanks, a quote,
      // a backslash, backticks, CR, NUL and other control bytes, bytes above
      // 127 that are not UTF-8 (so Windows-1250, with an undefined byte).
      {"odd-names", " A,,\"q\",b\\,`t`,\xE9\r\n\x81,\x01\x7F,A\0B,| ,A->\n\n->A,\xE9\n,A->\xE9\n"s},
  };
}

// The lines that the tool reads, each with its newline: up to the end of
// the file or the blank line that ends the dependencies.
std::string linesRead(const std::string& bytes) {
  std::string copy;
  int blanks = 0;
  std::size_t start = 0;
  while (start < bytes.size() && blanks < 2) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    copy.append(bytes, start, end - start).push_back('\n');
    if (end == start) ++blanks;
    start = end + 1;
  }
  return copy;
}

// Whether the reading of `bytes` ends at the blank line that ends the
// dependencies, rather than at the end of the file.
bool endsAtABlankLine(const std::string& bytes) {
  const std::string lines = linesRead(bytes);
  return lines.size() >= 2 && lines.compare(lines.size() - 2, 2, "\n\n") == 0 &&
         lines.find("\n\n") != lines.size() - 2;
}

struct Config {
  std::map<Program, std::string> programs;  // the executables given
  std::string shim;
  fs::path scratch;
};

struct Run {
  bool reportExists = false;
  bool injected = false;
  bool nullResult = false;  // the failed call returned null for its caller to handle
  bool timedOut = false;
  int signal = 0;
  int status = -1;
  std::string out;
  std::string err;
  std::string report;
  std::string schemaAfter;
  // Where the command's output and messages went; `quiet` must stay empty.
  const std::string& output(Program p) const { return p == Program::kTool ? report : out; }
  const std::string& console(Program p) const { return p == Program::kTool ? out : err; }
};

// One run's fault: its way of failing, the call that fails (from 1) and the
// shim's LJ_FAULT_WITHIN; no fault at all when `fault` is null.
struct Injection {
  const Fault* fault = nullptr;
  long at = 0;
  const char* within = nullptr;
};

// The environment of a run: ours without anything that would steer the
// shim or a sanitizer, plus the settings of this run.
std::vector<std::string> environment(const Config& config, Program program,
                                     const Injection& injection, const fs::path& log) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LJ_FAULT_", 0) == 0 || entry.rfind("LD_PRELOAD=", 0) == 0 ||
        entry.find("SAN_OPTIONS=") != std::string::npos) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("LD_PRELOAD=" + config.shim);
  env.push_back("LJ_FAULT_LOG=" + log.string());
  if (program != Program::kTool) env.push_back("LJ_FAULT_OUTPUT=stdout");
  if (injection.fault != nullptr) {
    env.push_back(std::string("LJ_FAULT_KIND=") + injection.fault->kind);
    env.push_back(std::string("LJ_FAULT_MODE=") + injection.fault->mode);
    env.push_back("LJ_FAULT_AT=" + std::to_string(injection.at));
  }
  if (injection.within != nullptr) {
    env.push_back(std::string("LJ_FAULT_WITHIN=") + injection.within);
  }
  // In a sanitizer build: the shim comes before the sanitizer's runtime on
  // purpose, and a finding gives a status of its own besides its text.
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:exitcode=99");
  env.push_back("LSAN_OPTIONS=exitcode=99");
  env.push_back("UBSAN_OPTIONS=print_stacktrace=1");
  return env;
}

// Starts argv with standard output and error sent to files and waits for
// it; fills in how it ended.
void runChild(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const fs::path& outPath, const fs::path& errPath, Run& run) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string outArg = outPath.string(), errArg = errPath.string();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outArg.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errArg.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(121);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(in);
    close(out);
    close(err);
    alarm(kTimeoutSeconds);  // kept across exec: a hang ends by SIGALRM
    execve(argv[0], argv.data(), envp.data());
    _exit(122);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    run.status = -2;
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
    run.timedOut = run.signal == SIGALRM;
  } else {
    run.status = WEXITSTATUS(status);
  }
}

// Runs `command` once in `dir` on `schema` with `injection`.
Run runOnce(const Config& config, const fs::path& dir, const Command& command,
            const std::string& schema, const Injection& injection) {
  const fs::path schemaPath = dir / "schema.txt", reportPath = dir / "report.txt",
                 outPath = dir / "out", errPath = dir / "err", logPath = dir / "log";
  for (const fs::path& p : {reportPath, outPath, errPath, logPath}) fs::remove(p);
  writeFile(schemaPath, schema);

  std::vector<std::string> args = {config.programs.at(command.program)};
  args.insert(args.end(), command.options.begin(), command.options.end());
  args.push_back(schemaPath.string());
  if (command.program == Program::kTool) args.push_back(reportPath.string());

  Run run;
  runChild(args, environment(config, command.program, injection, logPath), outPath, errPath, run);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  run.reportExists = fs::exists(reportPath);
  run.report = readFile(reportPath);
  run.schemaAfter = readFile(schemaPath);
  const std::string log = readFile(logPath);
  run.injected = !log.empty();
  run.nullResult = log.find(" null") != std::string::npos;
  return run;
}

std::string shown(const std::string& bytes, std::size_t limit = 200) {
  std::string text;
  for (const char c : bytes.substr(0, limit)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127 && c != '\\') {
      text += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      text += hex;
    }
  }
  return bytes.size() > limit ? text + "..." : text;
}

bool isPrefix(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0;
}

// What is wrong with how a run ended in itself, or "".
std::string abnormalEnd(const Run& run, Program program, const std::string& schema) {
  if (run.timedOut) return "no end within " + std::to_string(kTimeoutSeconds) + " s";
  if (run.signal != 0) return "killed by signal " + std::to_string(run.signal);
  if (program == Program::kTool && !run.err.empty()) {
    return "standard error: " + shown(run.err, 2000);
  }
  if (run.schemaAfter != schema) return "the schema file changed";
  return "";
}

// An explanation up to its notes on the input (Markdown, LaTeX or JSON), or the whole of it
// (before the end of a LaTeX document) when it has none.
std::string beforeTheNotes(const std::string& explanation) {
  std::size_t end = explanation.size();
  for (const char* notes : {"\n## Notes on the input\n", "\n\\subsection*{Notes on the input}",
                            "\n\\end{document}", "\n  \"notes\": "}) {
    end = std::min(end, explanation.find(notes));
  }
  return explanation.substr(0, end);
}

// What is wrong with a run of `command` with `fault`, or "" when it ended
// as it must; `expected` is the command's output without a fault.
std::string problemWith(const Run& run, const Command& command, const Fault& fault,
                        const std::string& schema, const std::string& expected) {
  const Program program = command.program;
  const std::string abnormal = abnormalEnd(run, program, schema);
  if (!abnormal.empty()) return abnormal;
  const std::string& output = run.output(program);
  const std::string& console = run.console(program);
  // A read error after the end of the reading only cuts the count of the lines there, which
  // the notes on the input give (and say when it was cut): all before them is as expected.
  const bool pastTheEnd = program == Program::kExplain && fault.outcome == Outcome::kReadError &&
                          endsAtABlankLine(schema);
  if (pastTheEnd && run.status == 0 && console.empty() &&
      beforeTheNotes(output) == beforeTheNotes(expected)) {
    return "";
  }
  if (!isPrefix(output, expected)) {
    for (const char* message : {"Out of memory!\n", "File read error!\n", "File open error!\n"}) {
      const std::size_t n = std::strlen(message);
      if (output.size() >= n && output.compare(output.size() - n, n, message) == 0 &&
          isPrefix(output.substr(0, output.size() - n), expected)) {
        return "a message in the output: " + shown(output.substr(output.size() - n));
      }
    }
    return "the output is not a prefix of the expected one: " + shown(output) +
           (console.empty() ? "" : ", message " + shown(console));
  }
  const char* message = messageFor(program, fault.outcome);
  if (run.status == 0) {
    if (!console.empty()) return "status 0 with the message " + shown(console);
    if (output != expected) return "status 0 with the output cut short";
    // A null result may be met with a fallback (std::stable_sort then sorts
    // in place, stdio goes unbuffered): the complete output shows that it was.
    // So may a read of what follows the end of the reading, whose lines the
    // explanation only counts (and says when it could not).
    if (run.injected && message != nullptr && !run.nullResult && !pastTheEnd) {
      return "status 0 although the call failed";
    }
    return "";
  }
  if (run.status == 1) {
    if (!run.injected) return "status 1 without a fault: " + shown(console);
    if (message == nullptr) return "status 1 for a fault that is retried: " + shown(console);
    const std::string line = *message == '\0' ? "" : std::string(message) + "\n";
    if (console != line) return "printed " + shown(console, 2000) + " (not " + shown(line) + ")";
    return "";
  }
  return "exit status " + std::to_string(run.status) + ", message " + shown(console, 2000);
}

// The folder of worker w, where its runs keep their files.
fs::path workerDir(const Config& config, unsigned w) {
  std::string name = "w";
  name += std::to_string(w);
  return config.scratch / name;
}

// Runs `count` tasks on `jobs` threads; task i runs with worker folder w.
template <typename Task>
void parallel(std::size_t count, unsigned jobs, const Task& task) {
  std::atomic<std::size_t> nextTask{0};
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < jobs; ++w) {
    threads.emplace_back([&, w] {
      for (std::size_t i = nextTask++; i < count; i = nextTask++) task(i, w);
    });
  }
  for (std::thread& t : threads) t.join();
}

// A command's output without a fault on each input, checked.
struct Expected {
  std::vector<std::string> outputs;  // by input
  bool ok = true;
};

// What is wrong with a run without a fault, or "".
std::string cleanRunProblem(const Run& run, const Command& command, const Input& input) {
  const Program program = command.program;
  std::string problem = abnormalEnd(run, program, input.bytes);
  if (problem.empty() && (run.status != 0 || !run.console(program).empty() || run.injected)) {
    problem = "status " + std::to_string(run.status) + ", message " + shown(run.console(program));
  }
  const std::string lines = linesRead(input.bytes);
  const std::string& output = run.output(program);
  if (problem.empty() && program == Program::kTool && output != lines + "\n" + kLossless + "\n" &&
      output != lines + "\n" + kLossy + "\n") {
    problem = "report " + shown(output);
  }
  if (problem.empty() && output.empty()) problem = "no output";
  return problem;
}

// Runs every command on every input without a fault: the expected outputs,
// each checked on its own and against the command it must equal.
std::vector<Expected> expectedOutputs(const Config& config, const std::vector<Command>& commands,
                                      const std::vector<Input>& all) {
  std::vector<Expected> expected(commands.size());
  for (std::size_t c = 0; c < commands.size(); ++c) {
    for (const Input& input : all) {
      const Run run = runOnce(config, workerDir(config, 0), commands[c], input.bytes, {});
      const std::string problem = cleanRunProblem(run, commands[c], input);
      if (!problem.empty()) {
        std::printf("%s without a fault on %s went wrong: %s\n", commands[c].name,
                    input.name.c_str(), problem.c_str());
        expected[c].ok = false;
      }
      expected[c].outputs.push_back(run.output(commands[c].program));
    }
  }
  for (std::size_t c = 0; c < commands.size(); ++c) {
    for (std::size_t k = 0; k < commands.size() && commands[c].sameAs != nullptr; ++k) {
      if (std::strcmp(commands[k].name, commands[c].sameAs) != 0) continue;
      for (std::size_t i = 0; i < all.size(); ++i) {
        if (expected[c].outputs[i] == expected[k].outputs[i]) continue;
        std::printf("%s differs from %s on %s\n", commands[c].name, commands[k].name,
                    all[i].name.c_str());
        expected[c].ok = false;
      }
    }
  }
  return expected;
}

// The injection points of one fault of one command on one input.
struct Stream {
  const Command* command;
  const Fault* fault;
  const Input* input;
  const std::string* expected;
  long tried = 0;
  long held = 0;
  long verdicts = 0;  // held with the whole output, status 0
  long whole = 0;     // held with the message, but the output complete
  bool done = false;
  long batch = 4;
  std::vector<std::string> failures;
  std::map<std::string, long> failureKinds;  // failed points by the start of their problem
};

// Takes the outcome of a run at point `at` of stream `s`.
void record(Stream& s, long at, const Run& run) {
  if (s.done) {
    if (run.injected) {
      s.failures.push_back("point " + std::to_string(at) + " failed after a run without a fault");
    }
    return;
  }
  if (!run.injected) {
    s.done = true;
    // Every run opens, reads, writes and closes its files, and allocates.
    if (s.tried == 0) s.failures.push_back("no call of this kind was seen");
    return;
  }
  ++s.tried;
  const std::string problem = problemWith(run, *s.command, *s.fault, s.input->bytes, *s.expected);
  if (!problem.empty()) {
    s.failures.push_back("point " + std::to_string(at) + ": " + problem);
    ++s.failureKinds[problem.substr(0, problem.find_first_of(":,("))];
    return;
  }
  ++s.held;
  if (run.status == 0) {
    ++s.verdicts;
  } else if (run.output(s.command->program) == *s.expected) {
    ++s.whole;
  }
}

// Runs every stream to its first point without a fault. Each round gives
// every unfinished stream its next batch of points, run in parallel.
void runStreams(const Config& config, std::vector<Stream>& streams, unsigned jobs) {
  for (;;) {
    struct Task {
      Stream* stream;
      long at;
      Run run;
    };
    std::vector<Task> tasks;
    for (Stream& s : streams) {
      if (s.done) continue;
      for (long k = 1; k <= s.batch; ++k) tasks.push_back({&s, s.tried + k, {}});
      s.batch = std::min<long>(s.batch * 2, 256);
    }
    if (tasks.empty()) return;
    parallel(tasks.size(), jobs, [&](std::size_t i, unsigned w) {
      Task& t = tasks[i];
      t.run = runOnce(config, workerDir(config, w), *t.stream->command, t.stream->input->bytes,
                      {t.stream->fault, t.at, nullptr});
    });
    for (const Task& t : tasks) record(*t.stream, t.at, t.run);
    for (Stream& s : streams) {
      if (!s.done && s.tried >= kMaxPoints) {
        s.done = true;
        s.failures.push_back("no run without a fault up to point " + std::to_string(kMaxPoints));
      }
    }
  }
}

// Prints, for one command, the points tried and held per fault.
void printCommandTable(const Command& command, const std::vector<Stream>& streams) {
  // verdict: runs that ended with the whole output and status 0; whole
  // output: runs that gave the message with the output complete.
  std::printf("\n%s\n%-14s %6s %6s %8s %13s   tried per input\n", command.name, "fault", "tried",
              "held", "verdict", "whole output");
  long allTried = 0, allHeld = 0;
  for (const Fault& fault : kFaults) {
    long tried = 0, held = 0, verdicts = 0, whole = 0;
    std::string perInput;
    for (const Stream& s : streams) {
      if (s.fault != &fault || s.command != &command) continue;
      tried += s.tried;
      held += s.held;
      verdicts += s.verdicts;
      whole += s.whole;
      perInput += " " + s.input->name + "=" + std::to_string(s.tried);
    }
    const std::string name = std::string(fault.kind) + " " + fault.mode;
    std::printf("%-14s %6ld %6ld %8ld %13ld  %s\n", name.c_str(), tried, held, verdicts, whole,
                perInput.c_str());
    allTried += tried;
    allHeld += held;
  }
  std::printf("%-14s %6ld %6ld\n", "all", allTried, allHeld);
  std::map<std::string, long> kinds;
  for (const Stream& s : streams) {
    if (s.command != &command) continue;
    for (const auto& [kind, count] : s.failureKinds) kinds[kind] += count;
  }
  for (const auto& [kind, count] : kinds) std::printf("  failed: %ld %s\n", count, kind.c_str());
}

// Prints the tables and every failure (the first ten of each stream); true
// when there is none.
bool printSummary(const std::vector<Command>& commands, const std::vector<Stream>& streams) {
  for (const Command& command : commands) printCommandTable(command, streams);
  bool allHeld = true;
  for (const Stream& s : streams) {
    const std::size_t shownFailures = std::min<std::size_t>(s.failures.size(), 10);
    for (std::size_t i = 0; i < shownFailures; ++i) {
      std::printf("FAILED %s: %s %s on %s, %s\n", s.command->name, s.fault->kind, s.fault->mode,
                  s.input->name.c_str(), s.failures[i].c_str());
    }
    if (s.failures.size() > shownFailures) {
      std::printf("FAILED %s: %s %s on %s: %zu more\n", s.command->name, s.fault->kind,
                  s.fault->mode, s.input->name.c_str(), s.failures.size() - shownFailures);
    }
    allHeld = allHeld && s.failures.empty();
  }
  std::printf(allHeld ? "every injection point held\n" : "some injection points failed\n");
  return allHeld;
}

// Every injection point of every fault of every command on every input; a
// point that did not hold, or a count that never ends, is a failure of its
// stream.
int sweep(const Config& config, const std::vector<Command>& commands, const std::vector<Input>& all,
          unsigned jobs) {
  const std::vector<Expected> expected = expectedOutputs(config, commands, all);
  bool ok = true;
  for (const Expected& e : expected) ok = ok && e.ok;
  if (!ok) return 1;
  std::vector<Stream> streams;
  for (std::size_t c = 0; c < commands.size(); ++c) {
    for (const Fault& fault : kFaults) {
      for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].reports && !writesReport(commands[c])) continue;
        streams.push_back(
            {&commands[c], &fault, &all[i], &expected[c].outputs[i], 0, 0, 0, 0, false, 4, {}, {}});
      }
    }
  }
  runStreams(config, streams, jobs);
  return printSummary(commands, streams) ? 0 : 1;
}

const Command* commandNamed(const std::vector<Command>& commands, const char* name) {
  for (const Command& command : commands) {
    if (std::strcmp(command.name, name) == 0) return &command;
  }
  return nullptr;
}

// A fault that once ended wrong, and the outcome that it must have at each
// of the points `from` to `to`; with `to` 0, at every point up to the first
// run without a fault, by the rules of the sweep.
struct MendedCase {
  const char* comment;
  const char* command;
  std::string schema;
  Fault fault;
  const char* within;  // LJ_FAULT_WITHIN
  long from, to;
  const char* message;  // exactly what the command prints, "" for nothing
  const char* output;   // its exact output; nullptr: the report is not created
};

// The problem with run `run` of case `c`, or "".
std::string mendedProblem(const MendedCase& c, const Command& command, const Run& run) {
  const Program program = command.program;
  const bool outputOk = c.output == nullptr ? !run.reportExists
                                            : (program != Program::kTool || run.reportExists) &&
                                                  run.output(program) == c.output;
  const std::string abnormal = abnormalEnd(run, program, c.schema);
  if (!abnormal.empty()) return abnormal;
  if (!run.injected || run.status != 1 || run.console(program) != c.message || !outputOk) {
    return "injected " + std::to_string(run.injected) + ", status " + std::to_string(run.status) +
           ", message " + shown(run.console(program)) + ", output " +
           (run.reportExists || program != Program::kTool ? "" : "(none) ") +
           shown(run.output(program));
  }
  return "";
}

// Runs one mended case; "" when it held at each of its points.
std::string runMendedCase(const Config& config, const MendedCase& c, const Command& command) {
  if (c.to != 0) {
    for (long at = c.from; at <= c.to; ++at) {
      const Run run =
          runOnce(config, workerDir(config, 0), command, c.schema, {&c.fault, at, c.within});
      const std::string problem = mendedProblem(c, command, run);
      if (!problem.empty()) return "point " + std::to_string(at) + ": " + problem;
    }
    return "";
  }
  const std::string expected =
      runOnce(config, workerDir(config, 0), command, c.schema, {}).output(command.program);
  std::map<std::string, long> failed;  // by the start of the problem
  long at = c.from;
  for (; at < kMaxPoints; ++at) {
    const Run run =
        runOnce(config, workerDir(config, 0), command, c.schema, {&c.fault, at, c.within});
    if (!run.injected) break;
    const std::string problem = problemWith(run, command, c.fault, c.schema, expected);
    if (!problem.empty()) ++failed[problem.substr(0, problem.find_first_of(":,("))];
  }
  std::string summary = at == kMaxPoints ? "no run without a fault; " : "";
  for (const auto& [kind, count] : failed) {
    summary += std::to_string(count) + " of " + std::to_string(at - c.from) + ": " + kind + "; ";
  }
  return summary;
}

const char kLosslessSchema[] = "A,B,C\nC,D\nD,E\n\nC->D\nD->E\n";

// Single faults that once ended wrong, and the outcome each must have.
int mendedFaults(const Config& config, const std::vector<Command>& commands) {
  const Fault noMemory = {"alloc", "ENOMEM", Outcome::kNoMemory};
  const Fault partialWrite = {"write", "partial", Outcome::kWriteError};
  const MendedCase cases[] = {
      // The C library's stream structure cannot be allocated: "File open
      // error!" would send the user looking for a missing file.
      {"no memory for the schema's stream", "lossless-join", kLosslessSchema, noMemory, "open", 1,
       1, "Out of memory!\n", nullptr},
      {"no memory for the report's stream", "lossless-join", kLosslessSchema, noMemory, "open", 2,
       2, "Out of memory!\n", nullptr},
      // A write stops part way and the rest fails once: the file's buffer
      // wrote its whole content again at the close, the part already
      // written twice ("A,B,C\nC,C,D\n", "vesztes\xE9vesztes\xE9gmentes\n").
      {"a line written in part", "lossless-join", kLosslessSchema, partialWrite, nullptr, 2, 2,
       "File write error!\n", "A,B,C\nC,"},
      {"the verdict written in part", "lossless-join", kLosslessSchema, partialWrite, nullptr, 8, 8,
       "File write error!\n", "A,B,C\nC,D\nD,E\n\nC->D\nD->E\n\nvesztes\xE9"},
      // The same for the explain command, which said "File open error!".
      {"explain: no memory for the schema's stream", "lossless-join-explain", kLosslessSchema,
       noMemory, "open", 1, 1, "Out of memory!\n", ""},
      // std::ios::sync_with_stdio(false) and the arguments' text allocated
      // before the handler: std::terminate, status 134.
      {"explain: each of the first allocations", "lossless-join-explain --json", kLosslessSchema,
       noMemory, nullptr, 1, 8, "Out of memory!\n", ""},
      // The line counter's stream swallowed std::bad_alloc: line numbers
      // came up short and the writers read past their end (SIGSEGV, or
      // status 0 with "dependency 2 (line 0)").
      {"explain: exhausted memory while the lines are counted", "lossless-join-explain", "A\n",
       noMemory, nullptr, 1, 0, "", ""},
      {"explain --json: the same", "lossless-join-explain --json", "A,B\nB,C\n\nB->C\nA->B\n",
       noMemory, nullptr, 1, 0, "", ""},
  };
  int failures = 0;
  for (const MendedCase& c : cases) {
    const Command* command = commandNamed(commands, c.command);
    if (command == nullptr) continue;
    const std::string problem = runMendedCase(config, c, *command);
    std::printf("%s: %s\n", problem.empty() ? "held" : "FAILED", c.comment);
    if (!problem.empty()) {
      std::printf("  %s\n", problem.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

struct Arguments {
  bool mended = false;
  std::string only;
  std::string shim;
  std::string examples;
  std::map<Program, std::string> programs;
};

// The command line, or false when it is wrong.
bool parseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--mended") {
      args.mended = true;
    } else if (arg == "--only" && hasValue) {
      args.only = argv[++i];
    } else if (arg == "--shim" && hasValue) {
      args.shim = fs::absolute(argv[++i]).string();
    } else if (arg == "--examples" && hasValue) {
      args.examples = argv[++i];
    } else if (arg == "--tool" && hasValue) {
      args.programs[Program::kTool] = fs::absolute(argv[++i]).string();
    } else if (arg == "--explain" && hasValue) {
      args.programs[Program::kExplain] = fs::absolute(argv[++i]).string();
    } else if (arg == "--web-core" && hasValue) {
      args.programs[Program::kWebCore] = fs::absolute(argv[++i]).string();
    } else {
      return false;
    }
  }
  return !args.shim.empty() && !args.examples.empty() && args.programs.count(Program::kTool);
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!parseArguments(argc, argv, args)) {
    std::cerr << "usage: fault_run [--mended] [--only TEXT] --shim SHIM --examples DIR "
                 "--tool PATH [--explain PATH] [--web-core PATH]\n";
    return 2;
  }
  std::vector<Command> commands;
  for (const Command& command : kCommands) {
    if (args.programs.count(command.program) == 0) continue;
    if (std::string(command.name).find(args.only) == std::string::npos) continue;
    commands.push_back(command);
  }
  char scratchTemplate[] = "/tmp/lj-fault-XXXXXX";
  if (mkdtemp(scratchTemplate) == nullptr) return 2;
  const Config config{args.programs, args.shim, scratchTemplate};
  const unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned w = 0; w < jobs; ++w) fs::create_directory(workerDir(config, w));
  const int status = args.mended ? mendedFaults(config, commands)
                                 : sweep(config, commands, inputs(args.examples), jobs);
  fs::remove_all(config.scratch);
  return status;
}
