// Fault injection over whole runs of lossless-join. With the shim library
// preloaded (fault_shim.cpp), for each way a call can fail and for
// N = 1, 2, ... until a run sees no injected fault, the tool runs on each
// input with its N-th call of that kind failing, and every run is checked:
//   - it ends with the verdict and status 0 (no fault, one that is
//     retried: EINTR, a short read or write, or an allocation that returned
//     null to a caller with a fallback), or with the fault's message
//     and status 1; never by a signal, a hang or another status;
//   - it prints that message or nothing, and nothing on standard error (so
//     no sanitizer finding either);
//   - the report is a prefix of the expected report: the lines read, a
//     blank line and the verdict;
//   - the schema file is left as it was.
// Prints per way of failing the injection points tried and held; exits 0
// only if every point held and every count reached a run without a fault.
//
// With --mended it runs instead the table of single faults that once went
// wrong, each with the outcome it must have.
//
// Usage: fault_run [--mended] TOOL SHIM EXAMPLES_DIR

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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kLossless = "vesztes\xE9gmentes";
const std::string kLossy = "vesztes\xE9ges";

// A run that takes longer than this is taken for a hang and killed.
constexpr unsigned kTimeoutSeconds = 60;
// No input here has nearly this many calls of one kind; reaching it means
// that the counting never ends.
constexpr long kMaxPoints = 100000;

// A way of failing: the calls counted, how the chosen one fails, and the
// message that the tool must then print; none for a fault that is retried.
struct Fault {
  const char* kind;
  const char* mode;
  const char* message;
};

const Fault kFaults[] = {
    {"alloc", "ENOMEM", "Out of memory!"},
    {"read", "EIO", "File read error!"},
    {"read", "short", nullptr},
    {"read", "EINTR", nullptr},
    {"write", "ENOSPC", "File write error!"},
    {"write", "EIO", "File write error!"},
    {"write", "full", "File write error!"},
    {"write", "partial", "File write error!"},
    {"write", "short", nullptr},
    {"write", "EINTR", nullptr},
    {"close", "EIO", "File write error!"},
    {"open", "EACCES", "File open error!"},
    {"open", "EMFILE", "File open error!"},
};

struct Input {
  std::string name;
  std::string bytes;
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

// 200 rows: components of 1 to 8 attributes out of 60, one of them with 300
// (longer than the report's write buffer takes in one piece), a blank line,
// and dependencies with left sides of 1 to 3 attributes. Fixed seed.
std::string randomSchema() {
  std::uint64_t state = 12;
  auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  };
  std::string text;
  auto names = [&](std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
      if (i > 0) text += ',';
      text += 'A';
      text += std::to_string(next(60));
    }
  };
  for (int row = 0; row < 120; ++row) {
    names(row == 7 ? 300 : 1 + next(8));
    text += '\n';
  }
  text += '\n';
  for (int row = 0; row < 79; ++row) {
    names(1 + next(3));
    text += "->";
    names(1);
    text += '\n';
  }
  return text;
}

std::vector<Input> inputs(const fs::path& examples) {
  return {
      {"empty", ""},
      {"lossless.txt", readFile(examples / "lossless.txt")},
      {"lossy.txt", readFile(examples / "lossy.txt")},
      {"random-200", randomSchema()},
      {"after-second-blank", "A,B\nB,C\n\nB->C\n\nnot read\nA->B\n"},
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

struct Config {
  std::string tool;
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
};

// The environment of a run: ours without anything that would steer the
// shim or a sanitizer, plus the settings of this run.
std::vector<std::string> environment(const Config& config, const Fault* fault, long at,
                                     const char* within, const fs::path& log) {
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
  if (fault != nullptr) {
    env.push_back(std::string("LJ_FAULT_KIND=") + fault->kind);
    env.push_back(std::string("LJ_FAULT_MODE=") + fault->mode);
    env.push_back("LJ_FAULT_AT=" + std::to_string(at));
  }
  if (within != nullptr) env.push_back(std::string("LJ_FAULT_WITHIN=") + within);
  // In a sanitizer build: the shim comes before the sanitizer's runtime on
  // purpose, and a finding gives a status of its own besides its text.
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:exitcode=99");
  env.push_back("LSAN_OPTIONS=exitcode=99");
  env.push_back("UBSAN_OPTIONS=print_stacktrace=1");
  return env;
}

// Runs the tool once in `dir` on `schema`, with `fault` at call `at`.
Run runOnce(const Config& config, const fs::path& dir, const std::string& schema,
            const Fault* fault, long at, const char* within = nullptr) {
  const fs::path schemaPath = dir / "schema.txt", reportPath = dir / "report.txt",
                 outPath = dir / "out", errPath = dir / "err", logPath = dir / "log";
  for (const fs::path& p : {reportPath, outPath, errPath, logPath}) fs::remove(p);
  writeFile(schemaPath, schema);

  const std::vector<std::string> env = environment(config, fault, at, within, logPath);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string schemaArg = schemaPath.string(), reportArg = reportPath.string();
  const std::string outArg = outPath.string(), errArg = errPath.string();
  char* argv[] = {const_cast<char*>(config.tool.c_str()), const_cast<char*>(schemaArg.c_str()),
                  const_cast<char*>(reportArg.c_str()), nullptr};

  Run run;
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
    execve(argv[0], argv, envp.data());
    _exit(122);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    run.status = -2;
    return run;
  }
  if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
    run.timedOut = run.signal == SIGALRM;
  } else {
    run.status = WEXITSTATUS(status);
  }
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

// What is wrong with a run, or "" when it ended as it must.
std::string problemWith(const Run& run, const Fault& fault, const std::string& schema,
                        const std::string& expected) {
  if (run.timedOut) return "no end within " + std::to_string(kTimeoutSeconds) + " s";
  if (run.signal != 0) return "killed by signal " + std::to_string(run.signal);
  if (!run.err.empty()) return "standard error: " + shown(run.err, 2000);
  if (run.schemaAfter != schema) return "the schema file changed";
  if (expected.compare(0, run.report.size(), run.report) != 0) {
    return "the report is not a prefix of the expected one: " + shown(run.report);
  }
  const bool retried = fault.message == nullptr;
  if (run.status == 0) {
    if (!run.out.empty()) return "status 0 with output " + shown(run.out);
    if (run.report != expected) return "status 0 with the report cut short";
    // A null result may be met with a fallback (std::stable_sort then sorts
    // in place, stdio goes unbuffered): the complete report shows that it was.
    if (run.injected && !retried && !run.nullResult) return "status 0 although the call failed";
    return "";
  }
  if (run.status == 1) {
    if (!run.injected) return "status 1 without a fault: " + shown(run.out);
    if (retried) return "status 1 for a fault that is retried: " + shown(run.out);
    if (run.out != std::string(fault.message) + "\n") return "printed " + shown(run.out);
    return "";
  }
  return "exit status " + std::to_string(run.status) + ", output " + shown(run.out);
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

// The injection points of one fault on one input.
struct Stream {
  const Fault* fault;
  const Input* input;
  std::string expected;
  long tried = 0;
  long held = 0;
  long verdicts = 0;  // held with the verdict, status 0
  long whole = 0;     // held with the message, but the report complete
  bool done = false;
  long batch = 4;
  std::vector<std::string> failures;
};

// The expected report of each input, from a run without a fault; false
// when such a run itself goes wrong.
bool expectedReports(const Config& config, const std::vector<Input>& all,
                     std::vector<std::string>& expected) {
  bool ok = true;
  for (const Input& input : all) {
    const Run run = runOnce(config, workerDir(config, 0), input.bytes, nullptr, 0);
    const std::string lines = linesRead(input.bytes);
    const bool verdictOk =
        run.report == lines + "\n" + kLossless + "\n" || run.report == lines + "\n" + kLossy + "\n";
    if (run.status != 0 || !run.out.empty() || !run.err.empty() || !verdictOk || run.injected) {
      std::cout << "run without a fault on " << input.name << " went wrong: status " << run.status
                << " signal " << run.signal << " out " << shown(run.out) << " err "
                << shown(run.err) << " report " << shown(run.report) << "\n";
      ok = false;
    }
    expected.push_back(run.report);
  }
  return ok;
}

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
    // Every run opens, reads, writes and closes the files, and allocates.
    if (s.tried == 0) s.failures.push_back("no call of this kind was seen");
    return;
  }
  ++s.tried;
  const std::string problem = problemWith(run, *s.fault, s.input->bytes, s.expected);
  if (!problem.empty()) {
    s.failures.push_back("point " + std::to_string(at) + ": " + problem);
    return;
  }
  ++s.held;
  if (run.status == 0) {
    ++s.verdicts;
  } else if (run.report == s.expected) {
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
      t.run = runOnce(config, workerDir(config, w), t.stream->input->bytes, t.stream->fault, t.at);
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

// Prints the points tried and held per fault, and every failure (the first
// ten of each stream); true when there is none.
bool printSummary(const std::vector<Stream>& streams) {
  // verdict: runs that ended with the verdict; whole report: runs that gave
  // the message with the report complete (only its close failed).
  std::printf("%-14s %6s %6s %8s %13s   tried per input\n", "fault", "tried", "held", "verdict",
              "whole report");
  for (const Fault& fault : kFaults) {
    long tried = 0, held = 0, verdicts = 0, whole = 0;
    std::string perInput;
    for (const Stream& s : streams) {
      if (s.fault != &fault) continue;
      tried += s.tried;
      held += s.held;
      verdicts += s.verdicts;
      whole += s.whole;
      perInput += " " + s.input->name + "=" + std::to_string(s.tried);
    }
    const std::string name = std::string(fault.kind) + " " + fault.mode;
    std::printf("%-14s %6ld %6ld %8ld %13ld  %s\n", name.c_str(), tried, held, verdicts, whole,
                perInput.c_str());
  }
  bool allHeld = true;
  for (const Stream& s : streams) {
    const std::size_t shownFailures = std::min<std::size_t>(s.failures.size(), 10);
    for (std::size_t i = 0; i < shownFailures; ++i) {
      std::printf("FAILED %s %s on %s, %s\n", s.fault->kind, s.fault->mode, s.input->name.c_str(),
                  s.failures[i].c_str());
    }
    if (s.failures.size() > shownFailures) {
      std::printf("FAILED %s %s on %s: %zu more\n", s.fault->kind, s.fault->mode,
                  s.input->name.c_str(), s.failures.size() - shownFailures);
    }
    allHeld = allHeld && s.failures.empty();
  }
  std::printf(allHeld ? "every injection point held\n" : "some injection points failed\n");
  return allHeld;
}

// Every injection point of every fault on every input; a point that did
// not hold, or a count that never ends, is a failure of its stream.
int sweep(const Config& config, const std::vector<Input>& all, unsigned jobs) {
  std::vector<std::string> expected;
  if (!expectedReports(config, all, expected)) return 1;
  std::vector<Stream> streams;
  for (const Fault& fault : kFaults) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      streams.push_back({&fault, &all[i], expected[i], 0, 0, 0, 0, false, 4, {}});
    }
  }
  runStreams(config, streams, jobs);
  return printSummary(streams) ? 0 : 1;
}

// Single faults that once ended wrong, and the outcome each must have.
int mendedFaults(const Config& config, const std::vector<Input>& all) {
  static const Fault kNoMemory = {"alloc", "ENOMEM", "Out of memory!"};
  static const Fault kPartialWrite = {"write", "partial", "File write error!"};
  static const struct {
    const char* comment;
    const Fault* fault;
    const char* within;  // LJ_FAULT_WITHIN
    long at;
    const char* message;
    const char* report;  // nullptr: not created
  } cases[] = {
      // The C library's stream structure cannot be allocated: "File open
      // error!" would send the user looking for a missing file.
      {"no memory for the schema's stream", &kNoMemory, "open", 1, "Out of memory!", nullptr},
      {"no memory for the report's stream", &kNoMemory, "open", 2, "Out of memory!", nullptr},
      // A write stops part way and the rest fails once: the file's buffer
      // wrote its whole content again at the close, the part already
      // written twice ("A,B,C\nC,C,D\n", "vesztes\xE9vesztes\xE9gmentes\n").
      {"a line written in part", &kPartialWrite, nullptr, 2, "File write error!", "A,B,C\nC,"},
      {"the verdict written in part", &kPartialWrite, nullptr, 8, "File write error!",
       "A,B,C\nC,D\nD,E\n\nC->D\nD->E\n\nvesztes\xE9"},
  };
  const std::string& schema = all[1].bytes;  // lossless.txt
  int failures = 0;
  for (const auto& c : cases) {
    const Run run = runOnce(config, workerDir(config, 0), schema, c.fault, c.at, c.within);
    const std::string message = std::string(c.message) + "\n";
    const bool reportOk =
        c.report == nullptr ? !run.reportExists : run.reportExists && run.report == c.report;
    const bool ok = run.injected && run.signal == 0 && run.status == 1 && run.out == message &&
                    run.err.empty() && reportOk && run.schemaAfter == schema;
    std::printf("%s: %s\n", ok ? "held" : "FAILED", c.comment);
    if (!ok) {
      std::printf("  injected %d, status %d, signal %d, output %s, error %s, report %s%s\n",
                  run.injected, run.status, run.signal, shown(run.out).c_str(),
                  shown(run.err).c_str(), run.reportExists ? "" : "(none) ",
                  shown(run.report).c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool mended = argc > 1 && std::strcmp(argv[1], "--mended") == 0;
  if (argc != 4 + mended) {
    std::cerr << "usage: fault_run [--mended] TOOL SHIM EXAMPLES_DIR\n";
    return 2;
  }
  char scratchTemplate[] = "/tmp/lj-fault-XXXXXX";
  if (mkdtemp(scratchTemplate) == nullptr) return 2;
  const Config config{fs::absolute(argv[1 + mended]).string(),
                      fs::absolute(argv[2 + mended]).string(), scratchTemplate};
  const unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned w = 0; w < jobs; ++w) fs::create_directory(workerDir(config, w));
  const std::vector<Input> all = inputs(argv[3 + mended]);
  const int status = mended ? mendedFaults(config, all) : sweep(config, all, jobs);
  fs::remove_all(config.scratch);
  return status;
}
