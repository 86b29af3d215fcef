// Decoding a name's characters, the hidden characters and the look-alike key.

#include "explain/characters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A sequence that does not decode gives its first byte as the code, length 1 and valid false, so a
// caller stepping by length still moves on and can take up the next byte. In the second case
// decoding starts at index 1, after the x: C3 A9 gives 3 * 64 + 0x29 = 0xE9, with length 2.
TEST(Utf8CharacterAt, DecodesOrTakesOneByte) {
  static const struct {
    const char* bytes;
    std::size_t at;
    char32_t code;
    std::size_t length;
    bool valid;
  } cases[] = {
      {"A", 0, U'A', 1, true},
      {"x\xC3\xA9", 1, 0xE9, 2, true},
      {"\xE2\x80\x8B", 0, 0x200B, 3, true},
      {"\xF3\xA0\x81\x81", 0, 0xE0041, 4, true},
      {"\xC3", 0, 0xC3, 1, false},              // cut off
      {"\xC3(", 0, 0xC3, 1, false},             // no continuation byte
      {"\xC0\x80", 0, 0xC0, 1, false},          // overlong
      {"\xE0\x9F\xBF", 0, 0xE0, 1, false},      // overlong
      {"\xED\xA0\x80", 0, 0xED, 1, false},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0xF4, 1, false},  // above U+10FFFF
      {"\x80", 0, 0x80, 1, false},
  };
  for (const auto& c : cases) {
    const Utf8Character character = utf8CharacterAt(c.bytes, c.at);
    EXPECT_EQ(character.code, c.code) << c.bytes;
    EXPECT_EQ(character.length, c.length) << c.bytes;
    EXPECT_EQ(character.valid, c.valid) << c.bytes;
  }
  // Windows-1250 maps a byte to a code point: some keep their value, as 0xE9 does, others move, as
  // 0x8A does to U+0160. A byte with no character there, such as 0x81, gives 0.
  EXPECT_EQ(windows1250Character(0xE9), 0xE9u);
  EXPECT_EQ(windows1250Character(0x8A), 0x160u);
  EXPECT_EQ(windows1250Character(0x81), 0u);
  EXPECT_EQ(windows1250Character('A'), U'A');
}

TEST(IsHiddenCharacter, InvisibleCharactersAndOddBlanks) {
  // The values are code points, not bytes. Several sit at the edge of a range, and the visible
  // list below holds close neighbours: 0xA0 is hidden but 0xA1 is not, 0x3000 is but 0x3001 is
  // not.
  for (const char32_t c : {0x80,   0x85,   0x9B,   0x9F,   0xA0,   0xAD,    0x34F,  0x61C,  0x180E,
                           0x2000, 0x200A, 0x200B, 0x200D, 0x200F, 0x2028,  0x202E, 0x202F, 0x205F,
                           0x2060, 0x2066, 0x3000, 0xFE0F, 0xFEFF, 0xE0001, 0xE0041}) {
    EXPECT_TRUE(isHiddenCharacter(c)) << std::hex << static_cast<unsigned>(c);
  }
  // Letters, marks and visible punctuation, and the ASCII blank and controls, which the
  // display forms treat byte by byte.
  for (const char32_t c : {0x20, 0x09, 0x41, 0x7F, 0xA1, 0xE9, 0x300, 0x301, 0x2010, 0x2019, 0x20AC,
                           0x3001, 0xFFFD, 0x1F600}) {
    EXPECT_FALSE(isHiddenCharacter(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(LookAlikeKey, NamesThatLookAlikeMeet) {
  // Some literals are split because a hex escape takes in every hex digit that follows: written as
  // one literal, \x8B and the letter B after it would be read as a single, too large escape.
  static const struct {
    const char* comment;
    std::string a;
    std::string b;
    bool utf8;
    bool alike;
  } cases[] = {
      {"a zero-width space", "AB",
       "A\xE2\x80\x8B"
       "B",
       true, true},
      {"a byte order mark", "A",
       "\xEF\xBB\xBF"
       "A",
       true, true},
      {"a soft hyphen", "name", "na\xC2\xADme", true, true},
      {"a C1 control", "A", "A\xC2\x9B", true, true},
      {"a word joiner", "A",
       "\xE2\x81\xA0"
       "A",
       true, true},
      {"a no-break space inside", "a b",
       "a\xC2\xA0"
       "b",
       true, true},
      {"an ideographic space inside", "a b",
       "a\xE3\x80\x80"
       "b",
       true, true},
      {"a blank at the end", "A", "A ", true, true},
      {"a CR at the end", "A", "A\r", true, true},
      {"a tab inside", "a b", "a\tb", true, true},
      {"e acute, precomposed and decomposed", "caf\xC3\xA9", "cafe\xCC\x81", true, true},
      {"u with diaeresis and macron, two levels", "\xC7\x96", "u\xCC\x88\xCC\x84", true, true},
      {"o with double acute", "\xC5\x91", "o\xCC\x8B", true, true},
      {"cyrillic short i", "\xD0\xB9", "\xD0\xB8\xCC\x86", true, true},
      {"Vietnamese a with breve and dot below", "\xE1\xBA\xB7", "a\xCC\xA3\xCC\x86", true, true},
      {"the Greek question mark", ";", "\xCD\xBE", true, true},
      {"Windows-1250: a no-break space", "a b",
       "a\xA0"
       "b",
       false, true},
      {"Windows-1250: a soft hyphen", "ab",
       "a\xAD"
       "b",
       false, true},
      // Not alike.
      {"other letters", "A", "B", true, false},
      {"letter case", "A", "a", true, false},
      {"an accent", "cafe", "caf\xC3\xA9", true, false},
      {"a blank inside against none", "ab", "a b", true, false},
      {"a hyphen against a soft hyphen's absence", "a-b", "ab", true, false},
      {"an undecoded byte", "a", "a\x81", false, false},
      {"two undecoded bytes", "\x81", "\x8D", false, false},
  };
  // Both names are read in the same encoding, and only equality of their keys counts here. The two
  // undecoded bytes must keep different keys, although neither stands for a character, or
  // unrelated names would be reported as alike.
  for (const auto& c : cases) {
    EXPECT_EQ(lookAlikeKey(c.a, c.utf8) == lookAlikeKey(c.b, c.utf8), c.alike) << c.comment;
  }
  // A name of nothing but hidden characters and blanks has an empty key. In the next case the
  // leading blank and the final no-break space go, while the inner no-break space becomes a plain
  // blank, which leaves "A B".
  EXPECT_EQ(lookAlikeKey("\xE2\x80\x8B ", true), U"");
  EXPECT_EQ(lookAlikeKey(" A\xC2\xA0"
                         "B\xC2\xA0",
                         true),
            U"A B");
}

}  // namespace
