// The start-up's file checks, on files of a scratch folder.

#include "io/tool_start.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_util.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

TEST(IsSameFile, ComparesTheFilesNotTheNames) {
  const TempDir dir;
  writeFile(dir / "a.txt", "A\n");
  // The same bytes as a.txt, so a comparison of contents would take two separate files for one.
  writeFile(dir / "b.txt", "A\n");
  // A second directory entry for the file of a.txt: the names differ, yet the pair must count as
  // the same.
  fs::create_hard_link(dir / "a.txt", dir / "hardlink.txt");
  fs::create_directory(dir / "folder");
  // Equal names are not enough for true: missing.txt against itself is false, as there is no file
  // to be the same.
  static const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      // One file by several names.
      {"a.txt", "a.txt", true},
      {"a.txt", "hardlink.txt", true},
      {"a.txt", "folder/../a.txt", true},
      {"folder", "folder", true},
      // Different files, or none.
      {"a.txt", "b.txt", false},
      {"a.txt", "folder", false},
      {"a.txt", "missing.txt", false},
      {"missing.txt", "missing.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(isSameFile(dir / c.a, dir / c.b), c.same);
  }
}

#ifndef _WIN32
// A pipe is compared by its name alone: nothing waits for its other end.
TEST(IsSameFile, NamedPipeWithoutAWriter) {
  const TempDir dir;
  // No thread opens either pipe, so a blocking open inside isSameFile would hang the test here.
  ASSERT_EQ(::mkfifo((dir / "p").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "q").c_str(), 0600), 0);
  EXPECT_TRUE(isSameFile(dir / "p", dir / "p"));
  EXPECT_FALSE(isSameFile(dir / "p", dir / "q"));
  EXPECT_TRUE(isSameFile("/dev/null", "/dev/null"));
  EXPECT_FALSE(isSameFile("/dev/null", "/dev/zero"));
}
#endif

TEST(IsReadableSchema, FilesOpenFoldersDoNot) {
  const TempDir dir;
  writeFile(dir / "a.txt", "A\n");
  fs::create_directory(dir / "folder");
  static const struct {
    const char* name;
    bool readable;
  } cases[] = {{"a.txt", true}, {"folder", false}, {"missing.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The check gets the stream already opened along with its path; on Linux a folder can open for
    // reading and fail only when read.
    const TextInputFile schema(dir / c.name);
    EXPECT_EQ(isReadableSchema(schema, dir / c.name), c.readable);
  }
}

#ifdef _WIN32
TEST(ArgumentText, IsUtf8) {
  // One, two and three byte forms: U+0151 splits into 00101 and 010001, which gives C5 91.
  EXPECT_EQ(argumentText(L"A\u0151\u03c3\u6a21"), "A\xC5\x91\xCF\x83\xE6\xA8\xA1");
  EXPECT_EQ(argumentText(L""), "");
  EXPECT_EQ(argumentPath(L"\u0151.txt"), fs::path(L"\u0151.txt"));
}
#endif

}  // namespace
