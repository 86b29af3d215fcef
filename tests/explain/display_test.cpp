// Display forms of names, the UTF-8 check and the decoding of other bytes.

#include "explain/display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(DisplayName, ShowsEveryNameUnambiguously) {
  static const struct {
    std::string name;
    bool utf8;  // whether the schema's lines are valid UTF-8
    const char* shown;
  } cases[] = {
      // Plain names as they are.
      {"A", true, "A"},
      {"Name_1", true, "Name_1"},
      {"a b", true, "a b"},
      {"-", true, "-"},
      {"A>", true, "A>"},
      {"a-b>c", true, "a-b>c"},
      // Quoted: empty, blanks at an end, the separators, quote, backslash, backtick.
      {"", true, "\"\""},
      {"A ", true, "\"A \""},
      {" A", true, "\" A\""},
      {"A,B", true, "\"A,B\""},
      {"A|B", true, "\"A|B\""},
      {"A->B", true, "\"A->B\""},
      {"say \"hi\"", true, "\"say \\\"hi\\\"\""},
      {"C:\\x", true, "\"C:\\\\x\""},
      {"a`b", true, "\"a`b\""},
      // Control bytes, escaped.
      {"A\r", true, "\"A\\r\""},
      {"\n", true, "\"\\n\""},
      {"\t1", true, "\"\\t1\""},
      {"\0"s, true, "\"\\x00\""},
      {"A\0B"s, false, "\"A\\x00B\""},
      {"\x1B[0m", true, "\"\\x1B[0m\""},
      {"\x7F", true, "\"\\x7F\""},
      // Bytes above 127: UTF-8 as it is, otherwise Windows-1250.
      {"\xC3\xA9", true, "\xC3\xA9"},
      {"caf\xC3\xA9 ", true, "\"caf\xC3\xA9 \""},
      {"\xE9", false, "\xC3\xA9"},
      {"\x8A\xB9", false, "\xC5\xA0\xC4\x85"},  // S caron, a ogonek
      {"\x80", false, "\xE2\x82\xAC"},          // the euro sign
      {"\xA0", false, "\"\\xA0\""},             // a no-break space, hidden
      {"A\xAD", false, "\"A\\xAD\""},           // a soft hyphen, hidden
      {"x\x81", false, "\"x\\x81\""},           // undefined in the code page
      {"\x83\x88\x90\x98", false, "\"\\x83\\x88\\x90\\x98\""},
      {"\xC3\xA9", false, "\xC4\x82\xC2\xA9"},  // A breve and the copyright sign
      // Characters that show as nothing or as a plain blank, escaped in UTF-8 text.
      {"\xEF\xBB\xBF"
       "A",
       true, "\"\\uFEFFA\""},                   // a byte order mark
      {"A\xE2\x80\x8B", true, "\"A\\u200B\""},  // a zero-width space
      {"A\xC2\xA0", true, "\"A\\u00A0\""},      // a no-break space
      {"a\xC2\xAD"
       "b",
       true, "\"a\\u00ADb\""},  // a soft hyphen
      {"\xC2\x9B"
       "0m",
       true, "\"\\u009B0m\""},            // the C1 control CSI
      {"\xC2\x85", true, "\"\\u0085\""},  // next line, a C1 control
      {"x\xE2\x80\xAE"
       "y",
       true, "\"x\\u202Ey\""},  // right-to-left override
      {"a\xE3\x80\x80"
       "b",
       true, "\"a\\u3000b\""},                          // an ideographic space
      {"a\xE2\x80\xA8", true, "\"a\\u2028\""},          // a line separator
      {"A\xF3\xA0\x81\x81", true, "\"A\\U000E0041\""},  // a tag letter
      // Visible letters stay as they are, precomposed or with a combining mark.
      {"\xC3\xBC", true, "\xC3\xBC"},
      {"u\xCC\x88", true, "u\xCC\x88"},
      {"\xE2\x80\x90", true, "\xE2\x80\x90"},  // a hyphen, which shows
      // A byte that is not UTF-8 in a name said to be: escaped, never passed on.
      {"caf\xE9", true, "\"caf\\xE9\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(displayName(c.name, c.utf8), c.shown) << "name of " << c.name.size() << " bytes";
    EXPECT_TRUE(isValidUtf8(displayName(c.name, c.utf8)));
  }
}

// Names that an editor shows alike have display forms that differ.
TEST(DisplayName, NamesThatLookAlikeAreShownApart) {
  static const char* const kNames[] = {
      "A",
      "A ",
      "A\xC2\xA0",
      "A\xE2\x80\x8B",
      "\xEF\xBB\xBF"
      "A",
      "A\xC2\xAD",
      "A\xC2\x9B",
      "A\xE2\x80\x8C",
      "A\xE2\x81\xA0",
      "A\xE2\x80\xAF",
      "A\x7F",
      "A\r",
      "\"A\"",
      "A\\",
  };
  std::set<std::string> shown;
  for (const char* name : kNames) {
    const std::string form = displayName(name, true);
    EXPECT_TRUE(shown.insert(form).second) << form;
    // Any form but the plain A is quoted, so that it cannot be read as A.
    if (std::string(name) != "A") {
      EXPECT_EQ(form.front(), '"') << form;
    }
  }
}

TEST(DisplayName, ListsAndDependencies) {
  FunctionalDependency dependency{{"A", "B"}, {"C"}};
  EXPECT_EQ(displayDependency(dependency, true), "A,B->C");
  dependency.lhs.clear();
  EXPECT_EQ(displayDependency(dependency, true), "->C");
  dependency.lhs = {""};
  EXPECT_EQ(displayDependency(dependency, true), "\"\"->C");
  EXPECT_EQ(displayNames({"A", "B,C", ""}, true), "A,\"B,C\",\"\"");
}

// DisplayNames keeps only the forms that differ from the names; each position must still
// answer its own name's form, in either decoding of the bytes above 127, and join them as
// displayNames does.
TEST(DisplayName, DisplayNamesAnswerEachPosition) {
  const AttributeList names = {"",          "A",   "B C",  "\xC3\xA9", "\xE9", "Z", " ",
                               "A\xC2\xA0", "a,b", "x\"y", "\x01",     "a->b", "`", "\xC3"};
  for (const bool utf8 : {true, false}) {
    const DisplayNames shown(names, utf8);
    ASSERT_EQ(shown.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
      EXPECT_EQ(shown[k], displayName(names[k], utf8)) << k << " utf8 " << utf8;
    }
    const std::vector<std::uint32_t> columns = {13, 0, 7, 7, 2, 11};
    std::vector<AttributeName> list;
    for (const std::uint32_t k : columns) list.push_back(names[k]);
    std::string joined = "kept:";
    shown.appendJoined(joined, columns);
    EXPECT_EQ(joined, "kept:" + displayNames(list, utf8)) << "utf8 " << utf8;
  }
}

TEST(DisplayName, JsonStrings) {
  static const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"\"", "\"\\\"\""},
      {"\\", "\"\\\\\""},
      // Escapes at either end and side by side, with runs between them.
      {"\"a\\b\"", "\"\\\"a\\\\b\\\"\""},
      {"\n\t\x1F", "\"\\u000a\\u0009\\u001f\""},
      {"A\0B"s, "\"A\\u0000B\""},
      // Bytes from 0x20 up pass as they are, DEL and bytes above 127 too.
      {"\x7F\xC3\xA9\xE9 ", "\"\x7F\xC3\xA9\xE9 \""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonString(c.text), c.json) << c.text;
    std::string appended = "[";
    appendJsonString(appended, c.text);
    EXPECT_EQ(appended, std::string("[").append(c.json)) << c.text;
  }
}

TEST(Utf8Validator, AcceptsUtf8Only) {
  static const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xE9", false},             // a Windows-1250 letter
      {"\xC3", false},             // cut off at the end
      {"\xC3"
       "A",
       false},
      {"\xC0\x80", false},  // overlong
      {"\xE0\x80\x80", false},
      {"\xF0\x80\x80\x80", false},
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},  // a lone continuation byte
      {"\xFF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes.size() << " bytes";
    // The same fed one byte at a time.
    Utf8Validator validator;
    for (const char byte : c.bytes) validator.feed(std::string(1, byte));
    EXPECT_EQ(validator.valid(), c.valid);
  }
}

TEST(DecodedText, TheVerdictWordsAsUtf8) {
  EXPECT_EQ(decodedText("vesztes\xE9gmentes"), "vesztes\xC3\xA9gmentes");
  EXPECT_EQ(decodedText("vesztes\xC3\xA9ges"), "vesztes\xC3\xA9ges");
  EXPECT_EQ(symbolText(0), "a");
  EXPECT_EQ(symbolText(12), "b12");
  EXPECT_EQ(displayWidth("\xC3\xA9t"), 2u);
}

}  // namespace
