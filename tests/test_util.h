// Helpers shared by the tests, the fuzz targets and the bench: reading a
// schema into memory as the tool does, building lists from text, tableaux
// from their dumps, scratch folders, and running the built executable with
// its output captured.

#ifndef LOSSLESS_JOIN_TEST_UTIL_H_
#define LOSSLESS_JOIN_TEST_UTIL_H_

#include <cstddef>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/schema_types.h"
#include "core/tableau.h"

/// The exit status that exit(-1) gives on this platform.
#ifdef _WIN32
constexpr int kErrorExitStatus = -1;
#else
constexpr int kErrorExitStatus = 255;
#endif

/// What reading one schema gives, as the tool builds it: the report's bytes (every line read,
/// each followed by '\n'), the two lists and the attribute list.
struct SchemaRead {
  std::string report;
  Decomposition decomposition;
  DependencyList dependencies;
  AttributeList attributes;
  bool reportGood = false;  // the report stream was still good afterwards: a verdict could follow
};

/// Reads `schema` with readSchemaFile into a report in memory; the stream's state is left as the
/// reader leaves it.
SchemaRead readSchema(std::istream& schema);
/// The same with the reader of lossless-join, into a NumberedSchema, whose lists are then
/// given as names: the attribute list holds the names in the order of their columns.
SchemaRead readNumberedSchema(std::istream& schema);
/// The same for the bytes of a schema file, read as they are.
SchemaRead readSchemaText(std::string_view bytes);
/// readNumberedSchema for the bytes of a schema file.
SchemaRead readNumberedSchemaText(std::string_view bytes);

/// Components parsed from lines such as "A,B".
Decomposition decompositionOf(const std::vector<std::string>& lines);
/// Dependencies parsed from lines such as "A,B->C".
DependencyList dependenciesOf(const std::vector<std::string>& lines);
/// The attribute list that the reader would build from these components and dependencies.
AttributeList attributesOf(const Decomposition& decomposition, const DependencyList& dependencies);

/// A tableau from a dump such as "0 0 1 / 2 0 0"; "" is the tableau without rows.
Tableau tableauFromDump(std::string_view dump, std::size_t columnsWhenEmpty = 0);

/// A schema of the components S,A0 .. S,A(n-1), a blank line and `dependencies` (whole lines).
std::string spine(int n, const std::string& dependencies);
/// The bench's chain over X1 .. X<columns>: the components X<i>,X<i+1>, a blank line and the
/// dependencies X<i>->X<i+1>, the last first.
std::string chain(int columns);

/// Names in brackets, "[A][][B]", so that empty names and blanks show.
std::string bracketed(const std::vector<AttributeName>& names);

/// The bytes that a text stream of this platform stores for `text`: on Windows each LF as CR LF.
std::string storedText(std::string_view text);
/// The bytes of a schema file as the tool's lines see them: on Windows each CR LF is one LF.
std::string linesAsRead(std::string_view bytes);

/// The path that UTF-8 text names: on POSIX its bytes, on Windows its UTF-16 form.
std::filesystem::path utf8Path(std::string_view utf8);
/// A path as UTF-8 text (on POSIX its bytes), the inverse of utf8Path.
std::string utf8String(const std::filesystem::path& path);

/// The whole content of a file, as bytes.
std::string readFile(const std::filesystem::path& path);

/// The shipped example `name` (in examples/) as the tool reads it: `linesAsRead` of its bytes.
std::string exampleAsRead(const std::string& name);
/// Creates or replaces a file with exactly these bytes.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

/// A fresh folder, removed with everything in it when this goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct ToolRun {
  int status = 0;   // exit status; on POSIX 128 + signal when killed
  std::string out;  // standard output
  std::string err;  // standard error
};

struct RunOptions {
  std::size_t addressSpaceLimit = 0;            // bytes; 0 for none; POSIX only
  std::size_t fileSizeLimit = 0;                // bytes that a file may grow to; 0: none; POSIX
  std::vector<int> closedDescriptors = {};      // of 0, 1, 2: closed in the child; POSIX only
  std::filesystem::path workingDirectory = {};  // the child's current folder; empty: ours
  unsigned timeoutSeconds = 0;                  // then the child is killed (by SIGALRM); 0: never
  std::filesystem::path tool = {};              // the executable; empty: lossless-join
};

/// Runs the built lossless-join with these arguments; stdin is empty; SIGPIPE and
/// SIGXFSZ start with their default actions. On Windows the arguments are UTF-8 and go
/// through the child's command-line parsing and wildcard expansion: one without blanks or
/// quotes is passed as written.
/// LJ_TEST_WRAPPER (words split at spaces), when set, is put before the tool.
ToolRun runTool(const std::vector<std::string>& args, const RunOptions& options = {});

/// True when runs go through a wrapper (such as valgrind) that changes memory limits.
bool runsWrapped();

/// Why a child run under an address-space limit cannot show exhausted memory here (a wrapper
/// or AddressSanitizer needs more address space), or nullptr when it can.
const char* addressSpaceLimitUnusable();

#endif  // LOSSLESS_JOIN_TEST_UTIL_H_
