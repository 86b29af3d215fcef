// Test helpers. Running the tool forks and executes the built binary with
// standard output and standard error sent to files of a scratch folder.

#include "test_util.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "schema_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

Decomposition decompositionOf(const std::vector<std::string>& lines) {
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
  for (const FunctionalDependency& dependency : dependencies) {
    names.insert(dependency.lhs.begin(), dependency.lhs.end());
    names.insert(dependency.rhs.begin(), dependency.rhs.end());
  }
  return buildAttributeList(names);
}

Tableau tableauFromDump(std::string_view dump, std::size_t columnsWhenEmpty) {
  std::vector<std::vector<Symbol>> rows;
  std::size_t start = 0;
  while (start <= dump.size() && !dump.empty()) {
    std::size_t end = dump.find(" / ", start);
    if (end == std::string_view::npos) end = dump.size();
    std::istringstream cells{std::string(dump.substr(start, end - start))};
    std::vector<Symbol> row;
    for (Symbol symbol; cells >> symbol;) row.push_back(symbol);
    rows.push_back(row);
    start = end + 3;
  }
  const std::size_t columns = rows.empty() ? columnsWhenEmpty : rows.front().size();
  for (const std::vector<Symbol>& row : rows) {
    if (row.size() != columns) throw std::invalid_argument("ragged tableau dump");
  }
  return Tableau(columns, rows);
}

std::string bracketed(const std::vector<AttributeName>& names) {
  std::string text;
  for (const AttributeName& name : names) text += "[" + name + "]";
  return text;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base /
            ("lossless-join-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code error;
  // Restore permissions that a test may have taken away, then remove.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

bool runsWrapped() {
  const char* wrapper = std::getenv("LJ_TEST_WRAPPER");
  return wrapper != nullptr && *wrapper != '\0';
}

ToolRun runTool(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> command;
  if (const char* wrapper = std::getenv("LJ_TEST_WRAPPER")) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) command.push_back(word);
  }
  command.push_back(LJ_TOOL_PATH);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  const TempDir capture;
  const std::string outPath = (capture / "stdout").string();
  const std::string errPath = (capture / "stderr").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.addressSpaceLimit != 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ToolRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}
