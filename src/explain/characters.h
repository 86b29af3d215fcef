// Names as the characters that a person sees: decoded from UTF-8 when the
// schema's lines are valid UTF-8, else from Windows-1250 (the code page of
// the verdict's E9 byte). Some characters show as nothing or as an ordinary
// blank ("hidden" here): the display forms escape them, and the notes on the
// input look for names that differ only by them, or by a letter written
// precomposed in one and as a base letter with a combining mark in the
// other.

#ifndef LOSSLESS_JOIN_EXPLAIN_CHARACTERS_H_
#define LOSSLESS_JOIN_EXPLAIN_CHARACTERS_H_

#include <cstddef>
#include <string>
#include <string_view>

/// One character decoded from UTF-8: its code point and length in bytes; an invalid or cut
/// sequence is its first byte alone, with `valid` false.
struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 1;
  bool valid = true;
};

/// The character that starts at `bytes[at]`, which must exist.
Utf8Character utf8CharacterAt(std::string_view bytes, std::size_t at);

/// The Windows-1250 character of `byte` (any byte; ASCII is itself), or 0 for the five
/// bytes that the code page leaves undefined.
char32_t windows1250Character(unsigned char byte);

/// True for a character that shows as nothing or as a blank other than U+0020: a C1
/// control, a default-ignorable code point (soft hyphen, zero-width space and joiners,
/// bidirectional controls, word joiner, variation selectors, byte order mark, tags...), a
/// space other than U+0020 (no-break, en, em, thin, ideographic...), or a line or
/// paragraph separator.
bool isHiddenCharacter(char32_t c);

/// The key under which names that look alike meet: each character decoded (`utf8` as for
/// display), precomposed letters decomposed, controls and default-ignorable characters
/// dropped, every blank made U+0020, and blanks at either end dropped. A byte that does
/// not decode is kept, as a code point above U+10FFFF, so that it matches only itself.
std::u32string lookAlikeKey(std::string_view name, bool utf8);

#endif  // LOSSLESS_JOIN_EXPLAIN_CHARACTERS_H_
