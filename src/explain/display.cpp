// Display forms of names.

#include "explain/display.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "explain/characters.h"

namespace {

// Turns raw names, symbols and numbers into the text shown to a reader, and text into JSON string
// literals. A name goes through isPlain, which decides on the quotes, and then byte by byte
// through displayName, where appendHighCharacter handles bytes above 127 as UTF-8 or as
// Windows-1250 according to the `utf8` flag. DisplayNames does this once for a whole list and
// stores just the forms that differ from the name, so its lookups fall back to the list itself.
// Utf8Validator keeps its state between calls of feed, and decodedText uses it to choose between
// the two encodings.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A byte above 127 of a name in a file that is not UTF-8, escaped when its Windows-1250
// character is undefined or hidden.
bool isEscapedIn1250(unsigned char c) {
  const char32_t character = windows1250Character(c);
  // A code of 0 stands for an undefined byte, the same test that decodedText makes.
  return c >= 0x80 && (character == 0 || isHiddenCharacter(character));
}

// Writes one to three bytes, so `code` must not pass FFFF; the Windows-1250 characters passed here
// all fit. For example, 20AC takes the last branch and gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | code >> 6));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | code >> 12));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The parameter is unsigned so that `c >> 4` stays within 0 to 15; a negative char would index
// before the digit table.
void appendHexEscape(std::string& out, unsigned char c) {
  out += "\\x";
  out.push_back(kHexDigits[c >> 4]);
  out.push_back(kHexDigits[c & 0xF]);
}

// \uXXXX, or \UXXXXXXXX above U+FFFF.
void appendCodeEscape(std::string& out, char32_t code) {
  const int digits = code > 0xFFFF ? 8 : 4;
  out += digits == 8 ? "\\U" : "\\u";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(kHexDigits[code >> shift & 0xF]);
}

// The character of a name that starts at `name[at]`, a byte above 127, as shown; returns
// its length. In UTF-8 text: itself, a hidden character as \uXXXX and an invalid byte as
// \xNN; else the byte's Windows-1250 character, or \xNN when it is undefined or hidden.
std::size_t appendHighCharacter(std::string& out, std::string_view name, std::size_t at,
                                bool utf8) {
  const unsigned char c = static_cast<unsigned char>(name[at]);
  if (!utf8) {
    if (isEscapedIn1250(c)) {
      appendHexEscape(out, c);
    } else {
      appendUtf8(out, windows1250Character(c));
    }
    return 1;
  }
  const Utf8Character character = utf8CharacterAt(name, at);
  if (!character.valid) {
    // One byte is written here while the caller moves on by `character.length`, so the two agree
    // only when an invalid character has length 1.
    appendHexEscape(out, c);
  } else if (isHiddenCharacter(character.code)) {
    appendCodeEscape(out, character.code);
  } else {
    out.append(name.substr(at, character.length));
  }
  return character.length;
}

// True when the name holds a byte above 127 that its display form escapes.
bool hasEscapedHighCharacter(std::string_view name, bool utf8) {
  // Makes the same tests as appendHighCharacter and must change with it, or a name could be
  // escaped without being quoted.
  for (std::size_t at = 0; at < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[at]);
    if (c < 0x80) {
      ++at;
    } else if (!utf8) {
      if (isEscapedIn1250(c)) return true;
      ++at;
    } else {
      const Utf8Character character = utf8CharacterAt(name, at);
      if (!character.valid || isHiddenCharacter(character.code)) return true;
      at += character.length;
    }
  }
  return false;
}

bool hasHighByte(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
}

bool isPlain(std::string_view name, bool utf8) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  // displayDependency puts this arrow between the two sides, so a name holding it is quoted to
  // keep the sides apart. The comma below matters likewise to displayNames.
  if (name.find("->") != std::string_view::npos) return false;
  bool high = false;
  for (const char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (isControl(c)) return false;
    if (c == ',' || c == '|' || c == '"' || c == '\\' || c == '`') return false;
    high = high || c >= 0x80;
  }
  // The second scan, which decodes characters, runs only for names where the loop saw a high byte.
  return !high || !hasEscapedHighCharacter(name, utf8);
}

}  // namespace

void Utf8Validator::feed(std::string_view bytes) {
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // A character may be split between two calls: `pending_` continuation bytes are still due, and
    // the next must lie in `low_` to `high_`.
    if (pending_ > 0) {
      if (c < low_ || c > high_) {
        valid_ = false;
        // The offending byte is not tried again as a lead byte, which cannot change the verdict,
        // as feed never sets `valid_` back to true.
        pending_ = 0;
        continue;
      }
      --pending_;
      // The narrowed range applies to the first continuation byte only. After E0 the next byte
      // must be A0 to BF, so E0 80 fails, but the third may be 80 again.
      low_ = 0x80;
      high_ = 0xBF;
      continue;
    }
    if (c < 0x80) continue;
    // The lead byte sets the count and the range of the first continuation byte.
    if (c >= 0xC2 && c <= 0xDF) {
      pending_ = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      pending_ = 2;
      if (c == 0xE0) low_ = 0xA0;   // no overlong forms
      if (c == 0xED) high_ = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      pending_ = 3;
      if (c == 0xF0) low_ = 0x90;
      if (c == 0xF4) high_ = 0x8F;  // nothing above 10FFFF
    } else {
      valid_ = false;
    }
  }
}

bool isValidUtf8(std::string_view bytes) {
  Utf8Validator validator;
  validator.feed(bytes);
  return validator.valid();
}

std::string displayName(std::string_view name, bool utf8) {
  std::string out;
  // Quotes and escapes are separate: `a,b` is quoted with nothing escaped, and an empty name comes
  // out as two quotes.
  const bool plain = isPlain(name, utf8);
  if (!plain) out.push_back('"');
  for (std::size_t at = 0; at < name.size(); ++at) {
    const char ch = name[at];
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // Subtracts one because the loop's own `++at` steps over the last byte of the character.
      at += appendHighCharacter(out, name, at, utf8) - 1;
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (isControl(c)) {
      appendHexEscape(out, c);
    } else {
      out.push_back(ch);
    }
  }
  if (!plain) out.push_back('"');
  return out;
}

std::string displayNames(const std::vector<AttributeName>& names, bool utf8) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += displayName(names[i], utf8);
  }
  return out;
}

std::string displayDependency(const FunctionalDependency& dependency, bool utf8) {
  return displayNames(dependency.lhs, utf8) + "->" + displayNames(dependency.rhs, utf8);
}

DisplayNames::DisplayNames(const AttributeList& names, bool utf8) : names_(names) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    // A plain name is its own display form unless Windows-1250 decodes a byte of it.
    if (isPlain(names[k], utf8) && (utf8 || !hasHighByte(names[k]))) continue;
    std::string shown = displayName(names[k], utf8);
    // Entries are added with `k` ascending, the order that the binary search in operator[] needs.
    if (shown != names[k]) escaped_.emplace_back(k, std::move(shown));
  }
}

std::string_view DisplayNames::operator[](std::size_t k) const {
  const auto it = std::lower_bound(escaped_.begin(), escaped_.end(), k,
                                   [](const std::pair<std::size_t, std::string>& entry,
                                      std::size_t at) { return entry.first < at; });
  if (it != escaped_.end() && it->first == k) return it->second;
  return names_[k];
}

void DisplayNames::appendJoined(std::string& out, std::span<const std::uint32_t> columns) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += (*this)[columns[i]];
  }
}

std::string decodedText(std::string_view bytes) {
  // Text that is valid UTF-8 is returned unchanged. Otherwise every high byte is read as
  // Windows-1250, and unlike displayName, hidden characters are not escaped, only undefined ones.
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else if (windows1250Character(c) == 0) {
      appendHexEscape(out, c);
    } else {
      appendUtf8(out, windows1250Character(c));
    }
  }
  return out;
}

std::string symbolText(Symbol symbol) {
  std::string text;
  appendSymbol(text, symbol);
  return text;
}

void appendNumber(std::string& out, std::size_t number) {
  // A 64-bit number has at most 20 digits, so the conversion cannot run out of room.
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, end.ptr);
}

void appendSymbol(std::string& out, Symbol symbol) {
  if (symbol == kDistinguishedSymbol) {
    out.push_back('a');
    return;
  }
  char digits[16];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, symbol);
  out.push_back('b');
  out.append(digits, end.ptr);
}

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), hence one per character: C3
  // A9 adds 1. Wide and combining characters also count as one.
  for (const char ch : text) width += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return width;
}

std::string jsonString(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

void appendJsonString(std::string& out, std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  out.push_back('"');
  // The runs of bytes that stand as they are go in whole.
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // Bytes from 80 up pass through as they are, so the result is valid JSON only when `text` is
    // UTF-8.
    if (c != '"' && c != '\\' && c >= 0x20) continue;
    out.append(text.data() + run, at - run);
    // `run` is the first byte not yet written or escaped; the append after the loop writes
    // whatever follows the last escape.
    run = at + 1;
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\u00";
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 0xF]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}
