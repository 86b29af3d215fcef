// Test helpers. Running the tool starts the built binary as a child process
// (fork and exec on POSIX, CreateProcess on Windows) with standard output and
// standard error sent to files of a scratch folder.

#include "test_util.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/schema_reader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Turns text into schema lists and tableaux for the tests, and runs the tool to collect its status
// and output. Both schema readers end in the same SchemaRead, so their results can be compared
// field by field. runTool takes its words from commandOf, sends the child's output to files in a
// TempDir, waits for the child and only then reads the files back; Windows and POSIX each have
// their own version. The environment variable LJ_TEST_WRAPPER affects both commandOf and
// runsWrapped.
SchemaRead readSchema(std::istream& schema) {
  std::ostringstream report;
  SchemaRead read;
  AttributeNameSet names;
  readSchemaFile(schema, report, read.decomposition, read.dependencies, names);
  read.reportGood = report.good();
  // The rvalue str() may move the text out of the stream, so `report` is not to be read after
  // this.
  read.report = std::move(report).str();
  read.attributes = buildAttributeList(names);
  return read;
}

namespace {

// Gives one name per number, keeping the order and any repeats.
std::vector<AttributeName> namesOf(const NumberedSchema& schema,
                                   std::span<const std::uint32_t> numbers) {
  std::vector<AttributeName> names;
  for (const std::uint32_t k : numbers) names.emplace_back(schema.name(k));
  return names;
}

}  // namespace

SchemaRead readNumberedSchema(std::istream& schema) {
  std::ostringstream report;
  NumberedSchema numbered;
  readSchemaFile(schema, report, numbered);
  SchemaRead read;
  read.reportGood = report.good();
  read.report = std::move(report).str();
  for (std::size_t i = 0; i < numbered.componentCount(); ++i) {
    read.decomposition.push_back(namesOf(numbered, numbered.component(i)));
  }
  for (std::size_t d = 0; d < numbered.dependencyCount(); ++d) {
    read.dependencies.push_back(
        {namesOf(numbered, numbered.lhs(d)), namesOf(numbered, numbered.rhs(d))});
  }
  // columns[k] is the column of name number k, so the loop below stores by column, not by number:
  // {2, 0, 1} puts name 0 in place 2, name 1 in place 0 and name 2 in place 1. This needs each
  // column from 0 to size - 1 to occur once.
  const std::vector<std::uint32_t> columns = columnsOfNames(numbered);
  read.attributes.resize(columns.size());
  for (std::uint32_t k = 0; k < columns.size(); ++k) read.attributes[columns[k]] = numbered.name(k);
  return read;
}

SchemaRead readNumberedSchemaText(std::string_view bytes) {
  // The braces matter: with parentheses this line would declare a function instead of a stream.
  std::istringstream schema{std::string(bytes)};
  return readNumberedSchema(schema);
}

SchemaRead readSchemaText(std::string_view bytes) {
  std::istringstream schema{std::string(bytes)};
  return readSchema(schema);
}

Decomposition decompositionOf(const std::vector<std::string>& lines) {
  // Needed only for the parser call and dropped on return; attributesOf gathers names from the
  // finished lists instead.
  AttributeNameSet names;
  Decomposition decomposition;
  for (const std::string& line : lines) decomposition.push_back(parseComponentLine(line, names));
  return decomposition;
}

DependencyList dependenciesOf(const std::vector<std::string>& lines) {
  AttributeNameSet names;
  DependencyList dependencies;
  for (const std::string& line : lines) dependencies.push_back(parseDependencyLine(line, names));
  return dependencies;
}

AttributeList attributesOf(const Decomposition& decomposition, const DependencyList& dependencies) {
  AttributeNameSet names;
  for (const Component& component : decomposition) names.insert(component.begin(), component.end());
  // Names that occur only in a dependency get a column too.
  for (const FunctionalDependency& dependency : dependencies) {
    names.insert(dependency.lhs.begin(), dependency.lhs.end());
    names.insert(dependency.rhs.begin(), dependency.rhs.end());
  }
  return buildAttributeList(names);
}

Tableau tableauFromDump(std::string_view dump, std::size_t columnsWhenEmpty) {
  std::vector<std::vector<Symbol>> rows;
  std::size_t start = 0;
  // The last row sets `start` past the end, which stops the loop: "0 1 / 2 0" has 9 characters,
  // its rows start at 0 and 6, and the next start is 12. The check for an empty dump keeps "" from
  // giving one row without cells.
  while (start <= dump.size() && !dump.empty()) {
    std::size_t end = dump.find(" / ", start);
    if (end == std::string_view::npos) end = dump.size();
    std::istringstream cells{std::string(dump.substr(start, end - start))};
    std::vector<Symbol> row;
    for (Symbol symbol; cells >> symbol;) row.push_back(symbol);
    rows.push_back(row);
    start = end + 3;
  }
  // The first row sets the width that the others must match; `columnsWhenEmpty` counts only when
  // there are no rows.
  const std::size_t columns = rows.empty() ? columnsWhenEmpty : rows.front().size();
  for (const std::vector<Symbol>& row : rows) {
    if (row.size() != columns) throw std::invalid_argument("ragged tableau dump");
  }
  return Tableau::fromRows(columns, rows);
}

// For n = 2 this gives "S,A0\nS,A1\n\n" and then `dependencies` unchanged.
std::string spine(int n, const std::string& dependencies) {
  std::string schema;
  for (int i = 0; i < n; ++i) schema += "S,A" + std::to_string(i) + "\n";
  return schema + "\n" + dependencies;
}

std::string chain(int columns) {
  // Built by appending: GCC 12 warns wrongly of a chain of string additions (-Wrestrict).
  const auto line = [](std::string& schema, int i, const char* between) {
    schema += 'X';
    schema += std::to_string(i);
    schema += between;
    schema += 'X';
    schema += std::to_string(i + 1);
    schema += '\n';
  };
  std::string schema;
  // Each line names i and i + 1, so i stops at columns - 1. Three columns give "X1,X2", "X2,X3", a
  // blank line, "X2->X3", "X1->X2".
  for (int i = 1; i < columns; ++i) line(schema, i, ",");
  schema += '\n';
  for (int i = columns - 1; i >= 1; --i) line(schema, i, "->");
  return schema;
}

std::string bracketed(const std::vector<AttributeName>& names) {
  std::string text;
  for (const AttributeName& name : names) text += "[" + name + "]";
  return text;
}

std::string linesAsRead(std::string_view bytes) {
#ifdef _WIN32
  std::string lines;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only a CR directly before an LF is dropped. A lone CR stays, and CR CR LF becomes CR LF.
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
      lines.push_back(bytes[i]);
    }
  }
  return lines;
#else
  return std::string(bytes);
#endif
}

std::string storedText(std::string_view text) {
#ifdef _WIN32
  std::string stored;
  for (const char c : text) {
    // A CR already in the text is not looked at, so CR LF is stored as CR CR LF.
    if (c == '\n') stored.push_back('\r');
    stored.push_back(c);
  }
  return stored;
#else
  return std::string(text);
#endif
}

std::filesystem::path utf8Path(std::string_view utf8) {
  // A char8_t string makes the path constructor read the bytes as UTF-8; on Windows a plain char
  // string would be read in the system's code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8String(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A file that cannot be opened gives an empty string, not an error. runTool relies on this when
// the child never created its output files.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string exampleAsRead(const std::string& name) {
  return linesAsRead(readFile(std::filesystem::path(LJ_EXAMPLES_DIR) / name));
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

unsigned long processId() {
#ifdef _WIN32
  return ::GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

// The tool and the wrapper words before it, as the child's argument vector.
std::vector<std::string> commandOf(const std::vector<std::string>& args,
                                   const std::filesystem::path& tool) {
  std::vector<std::string> command;
  // The wrapper's words go first, so the wrapper is the program started and the tool its argument.
  // They are split at whitespace with no quoting, so a single word cannot contain a blank.
  if (const char* wrapper = std::getenv("LJ_TEST_WRAPPER")) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) command.push_back(word);
  }
  // Absolute, so that a child started in another folder finds it too.
  command.push_back(std::filesystem::absolute(tool.empty() ? LJ_TOOL_PATH : tool).string());
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

}  // namespace

TempDir::TempDir() {
  // Shared by all TempDir objects of the process, and atomic so that threads draw different
  // numbers; the process id keeps concurrent test processes apart.
  static std::atomic<int> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base /
            ("lossless-join-test-" + std::to_string(processId()) + "-" + std::to_string(counter++));
    // create_directory returns false for a folder that already exists, such as one left by an
    // earlier process with the same id, and the next number is tried. Other failures throw, so the
    // loop does not spin on them.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // The overloads taking an error code are used because an exception leaving a destructor would
  // end the test process; a failed removal is ignored.
  std::error_code error;
  // Restore permissions that a test may have taken away, then remove.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

bool runsWrapped() {
  const char* wrapper = std::getenv("LJ_TEST_WRAPPER");
  // A variable set to the empty string counts as no wrapper.
  return wrapper != nullptr && *wrapper != '\0';
}

// The wrapper is asked about first, since it can be known only at run time; the sanitizers are
// settled when this is compiled. The __has_feature test is nested because a preprocessor without
// that operator could not parse the call, even behind a `defined` on the same line.
const char* addressSpaceLimitUnusable() {
  if (runsWrapped()) return "the wrapper sets its own memory limits";
#if defined(__SANITIZE_ADDRESS__)
  return "AddressSanitizer needs more address space than the limit";
#elif defined(__SANITIZE_THREAD__)
  return "ThreadSanitizer needs more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return "AddressSanitizer needs more address space than the limit";
#endif
#endif
  return nullptr;
}

#ifdef _WIN32

namespace {

std::wstring wide(const std::string& utf8) { return utf8Path(utf8).wstring(); }

// Appends `arg` to `line` so that the C runtime's command-line parser gives
// it back unchanged. An argument without blanks or quotes goes in as
// written, so a wildcard pattern reaches the child's start-up unquoted.
void appendArgument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line.push_back(L' ');
  // An empty argument has to be quoted, or it would vanish from the command line and shift those
  // after it.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line.push_back(L'"');
  // Backslashes are held back until the next character shows whether they must be doubled. In a
  // quoted argument, one backslash before a quote becomes three and then the quote, while one
  // before a letter stays single.
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double before a quote, which itself needs one more.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line.push_back(c);
  }
  // The closing quote comes next, so trailing backslashes are doubled; a single one would escape
  // that quote and run this argument into the next.
  line.append(2 * backslashes, L'\\');
  line.push_back(L'"');
}

// A handle that the child inherits.
HANDLE openInheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& args, const RunOptions& options) {
  // Options with no counterpart in this version are refused, so that a test cannot pass without
  // the limit it asked for.
  if (options.addressSpaceLimit != 0 || options.fileSizeLimit != 0 ||
      !options.closedDescriptors.empty()) {
    throw std::invalid_argument("no such limit here");
  }
  std::wstring commandLine;
  for (const std::string& word : commandOf(args, options.tool)) {
    appendArgument(commandLine, wide(word));
  }

  // Must live until both files are read at the end, as its destructor deletes them.
  const TempDir capture;
  const std::filesystem::path outPath = capture / "stdout";
  const std::filesystem::path errPath = capture / "stderr";
  const HANDLE in = openInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = openInheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = openInheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring folder = options.workingDirectory.wstring();
  // The handles are checked first, so no child starts without its three streams. CreateProcessW
  // may write to the command line, hence the mutable data(), and a null folder leaves the child in
  // the current one.
  const bool started =
      in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  ToolRun run;
  // Stays 127 if the child could not be started, the status that the POSIX version gives when exec
  // fails.
  run.status = 127;
  if (started) {
    // The wait is in milliseconds. A child that outlasts it is ended with status 124, and the
    // second wait is needed because termination is not immediate and the exit code is read next.
    const DWORD wait = options.timeoutSeconds == 0 ? INFINITE : options.timeoutSeconds * 1000;
    if (::WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT) {
      ::TerminateProcess(process.hProcess, 124);
      ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  for (const HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

#else

ToolRun runTool(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> command = commandOf(args, options.tool);
  // Holds pointers into the strings of `command`, which must stay unchanged from here on.
  // Arguments and paths are prepared before the fork so that the child need not allocate memory
  // for them.
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  const TempDir capture;
  const std::string outPath = (capture / "stdout").string();
  const std::string errPath = (capture / "stderr").string();
  const std::string folder = options.workingDirectory.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit leaves without flushing the stdio buffers copied from the parent, whose content would
    // otherwise be written twice. 126 stands for a failed setup, 127 for a failed exec.
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const int fd : {in, out, err}) {
      // A descriptor from 0 to 2 is itself a standard stream and must stay open; higher ones are
      // spare after dup2.
      if (fd > 2) ::close(fd);
    }
    // Has to follow the dup2 calls, which would open these descriptors again.
    for (const int fd : options.closedDescriptors) ::close(fd);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    // Soft and hard limit are set alike, so an ordinary process cannot raise its limit again.
    if (options.addressSpaceLimit != 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    // The limit also covers the files that capture standard output and standard error.
    if (options.fileSizeLimit != 0) {
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A test may ignore these; the tool must find them as every shell leaves them.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    // A pending alarm outlives exec, and its default action ends the tool.
    if (options.timeoutSeconds != 0) ::alarm(options.timeoutSeconds);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ToolRun run;
  // A normal exit gives its own code and a signal 128 plus its number: SIGKILL, 9, gives 137. The
  // wait above comes before the reads below, so the tool has finished writing by then.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

#endif
