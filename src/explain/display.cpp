// Display forms of names. The Windows-1250 table covers bytes 80-FF; a 0 in
// it marks a byte that the code page leaves undefined.

#include "explain/display.h"

#include <charconv>
#include <cstdint>

namespace {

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

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool isUndefinedIn1250(unsigned char c) { return c >= 0x80 && kWindows1250[c - 0x80] == 0; }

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

void appendHexEscape(std::string& out, unsigned char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out.push_back(kDigits[c >> 4]);
  out.push_back(kDigits[c & 0xF]);
}

// A byte above 127 as shown: itself in UTF-8 text, else its Windows-1250 character.
void appendHighByte(std::string& out, unsigned char c, bool utf8) {
  if (utf8) {
    out.push_back(static_cast<char>(c));
  } else if (isUndefinedIn1250(c)) {
    appendHexEscape(out, c);
  } else {
    appendUtf8(out, kWindows1250[c - 0x80]);
  }
}

bool isPlain(std::string_view name, bool utf8) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  if (name.find("->") != std::string_view::npos) return false;
  for (const char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (isControl(c) || (!utf8 && isUndefinedIn1250(c))) return false;
    if (c == ',' || c == '|' || c == '"' || c == '\\' || c == '`') return false;
  }
  return true;
}

}  // namespace

void Utf8Validator::feed(std::string_view bytes) {
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (pending_ > 0) {
      if (c < low_ || c > high_) {
        valid_ = false;
        pending_ = 0;
        continue;
      }
      --pending_;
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
  const bool plain = isPlain(name, utf8);
  if (!plain) out.push_back('"');
  for (const char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      appendHighByte(out, c, utf8);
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

std::string decodedText(std::string_view bytes) {
  const bool utf8 = isValidUtf8(bytes);
  std::string out;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      appendHighByte(out, c, utf8);
    } else {
      out.push_back(ch);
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
  for (const char ch : text) width += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return width;
}
