// Decoding, the hidden characters and the look-alike key.

#include "explain/characters.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// A 0 marks a byte that the code page leaves undefined.
constexpr std::uint16_t kWindows1250[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

struct Range {
  char32_t first;
  char32_t last;
};

// Unicode 14.0's default-ignorable code points and C1 controls: shown as nothing.
constexpr Range kInvisible[] = {
    {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F},
    {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// The spaces other than U+0020, and the line and paragraph separators: shown as a blank.
constexpr Range kBlanks[] = {
    {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029},
    {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c) {
  return std::any_of(std::begin(ranges), std::end(ranges),
                     [c](const Range& r) { return c >= r.first && c <= r.last; });
}

struct Decomposition {
  std::uint16_t letter;
  std::uint16_t base;
  std::uint16_t mark;  // 0: the letter is `base` alone
};

constexpr Decomposition kDecompositions[] = {
#include "explain/letter_decompositions.inc"
};

// Appends the full decomposition of `c` to `out`.
void appendDecomposed(std::u32string& out, char32_t c) {
  const auto it =
      std::lower_bound(std::begin(kDecompositions), std::end(kDecompositions), c,
                       [](const Decomposition& d, char32_t wanted) { return d.letter < wanted; });
  if (it == std::end(kDecompositions) || it->letter != c) {
    out.push_back(c);
    return;
  }
  appendDecomposed(out, it->base);
  if (it->mark != 0) appendDecomposed(out, it->mark);
}

// Beyond every code point: a byte kept as itself.
constexpr char32_t kUndecodedByte = 0x110000;

// Adds the character `c` to the key being built.
void appendToKey(std::u32string& key, char32_t c) {
  if (c == '\t' || inRanges(kBlanks, c)) {
    key.push_back(' ');
  } else if (c < 0x20 || c == 0x7F || inRanges(kInvisible, c)) {
    return;
  } else {
    appendDecomposed(key, c);
  }
}

// What a lead byte above 127 starts: the sequence's length (0 for none), the code point's
// bits in the lead byte, and the least code point of that length (no overlong forms).
struct Lead {
  std::size_t length;
  char32_t bits;
  char32_t least;
};

Lead leadOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, lead & 0x1Fu, 0x80};
  if (lead >= 0xE0 && lead <= 0xEF) return {3, lead & 0x0Fu, 0x800};
  if (lead >= 0xF0 && lead <= 0xF4) return {4, lead & 0x07u, 0x10000};
  return {0, 0, 0};
}

}  // namespace

Utf8Character utf8CharacterAt(std::string_view bytes, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {lead, 1, true};
  const Lead start = leadOf(lead);
  if (start.length == 0 || at + start.length > bytes.size()) return {lead, 1, false};
  char32_t code = start.bits;
  for (std::size_t i = 1; i < start.length; ++i) {
    const unsigned char next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return {lead, 1, false};
    code = code << 6 | (next & 0x3F);
  }
  // No overlong form, surrogate or code point above U+10FFFF.
  if (code < start.least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return {lead, 1, false};
  }
  return {code, start.length, true};
}

char32_t windows1250Character(unsigned char byte) {
  return byte < 0x80 ? byte : kWindows1250[byte - 0x80];
}

bool isHiddenCharacter(char32_t c) {
  return c >= 0x80 && (inRanges(kInvisible, c) || inRanges(kBlanks, c));
}

std::u32string lookAlikeKey(std::string_view name, bool utf8) {
  std::u32string key;
  for (std::size_t at = 0; at < name.size();) {
    const unsigned char byte = static_cast<unsigned char>(name[at]);
    if (utf8) {
      const Utf8Character c = utf8CharacterAt(name, at);
      appendToKey(key, c.valid ? c.code : kUndecodedByte + byte);
      at += c.length;
    } else {
      const char32_t c = windows1250Character(byte);
      appendToKey(key, c != 0 ? c : kUndecodedByte + byte);
      ++at;
    }
  }
  const std::size_t first = key.find_first_not_of(U' ');
  if (first == std::u32string::npos) return {};
  return key.substr(first, key.find_last_not_of(U' ') - first + 1);
}
