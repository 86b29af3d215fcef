// The fixture of the executable's tests (lossless_join_test.cpp for every
// platform, lossless_join_posix_test.cpp and lossless_join_windows_test.cpp
// for one kind each): a scratch folder, the files in it by UTF-8 name, and
// runs of the tool with the checks that every success and every failure
// share.

#ifndef LOSSLESS_JOIN_TOOL_TEST_H_
#define LOSSLESS_JOIN_TOOL_TEST_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "test_util.h"

inline const std::string kLossless = "vesztes\xE9gmentes";
inline const std::string kLossy = "vesztes\xE9ges";

/// The line ends that a schema file may have on this platform, each read as LF; "\n" first.
extern const std::vector<std::string> kLineEndsReadAsLf;

/// `text` with each LF replaced by `lineEnd`.
std::string withLineEnds(const std::string& text, const std::string& lineEnd);

/// The report's copy of a file that is read to its end: its bytes, with a newline after
/// a last line that lacks one.
std::string copyOf(const std::string& schema);

/// Compares possibly huge byte strings, showing only where they part.
void expectSameBytes(const std::string& actual, const std::string& expected);

/// `piece` written `times` times over.
std::string repeated(const std::string& piece, std::size_t times);

class ToolTest : public testing::Test {
 protected:
  /// The file `name` (UTF-8) of the scratch folder.
  std::filesystem::path file(const std::string& name) const { return dir_.path() / utf8Path(name); }
  /// The same as an argument for runTool.
  std::string path(const std::string& name) const { return utf8String(file(name)); }
  std::string write(const std::string& name, std::string_view bytes) const {
    writeFile(file(name), bytes);
    return path(name);
  }
  std::string read(const std::string& name) const { return readFile(file(name)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
  /// Every entry of the scratch folder, by name, with the content of each file.
  std::string listing() const;

  /// Runs the tool and checks what every successful run shares.
  void expectSuccess(const std::vector<std::string>& args, const RunOptions& options = {}) const;
  /// Runs the tool and checks a failure with its one console line.
  void expectFailure(const std::vector<std::string>& args, const std::string& message,
                     const RunOptions& options = {}) const;

  TempDir dir_;
};

#endif  // LOSSLESS_JOIN_TOOL_TEST_H_
