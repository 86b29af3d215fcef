// How the explanation shows names and symbols to a person. A name is bytes
// (any but the newline); its display form is unambiguous text in UTF-8. A
// plain name (not empty, no blank at either end, none of , | " \ ` and ->,
// no control byte and no hidden character) is shown as it is; every other
// name in double quotes, with \" \\ \r \n \t and \xNN for the other control
// bytes. Bytes above 127 are shown as UTF-8 when the schema's lines are
// valid UTF-8, and otherwise decoded from Windows-1250 (the code page of the
// verdict's E9 byte), the five bytes it leaves undefined shown as \xNN. A
// hidden character (isHiddenCharacter: one that shows as nothing or as a
// blank other than U+0020, such as a byte order mark, a zero-width or
// no-break space, a soft hyphen or a C1 control) is escaped, as \uXXXX in
// UTF-8 text (\UXXXXXXXX above U+FFFF) and as \xNN in Windows-1250 text, so
// that two names never look alike. Display forms are always valid UTF-8.

#ifndef LOSSLESS_JOIN_EXPLAIN_DISPLAY_H_
#define LOSSLESS_JOIN_EXPLAIN_DISPLAY_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hashing.h"
#include "core/schema_types.h"
#include "core/tableau.h"

/// Checks UTF-8 fed in pieces of any size: no overlong forms, surrogates or
/// code points above 10FFFF, and no sequence cut off at the end.
class Utf8Validator {
 public:
  void feed(std::string_view bytes);
  /// True when everything fed so far is valid UTF-8 and ends on a character boundary.
  bool valid() const { return valid_ && pending_ == 0; }

 private:
  bool valid_ = true;
  int pending_ = 0;           // continuation bytes still expected
  unsigned char low_ = 0x80;  // the range of the next continuation byte
  unsigned char high_ = 0xBF;
};

/// True when `bytes` is valid UTF-8.
bool isValidUtf8(std::string_view bytes);

/// The display form of `name`; `utf8` tells whether the schema's lines are valid UTF-8.
std::string displayName(std::string_view name, bool utf8);
/// `text` as a JSON string: quoted, with quotes, backslashes and bytes below 0x20 escaped and
/// every other byte as it is.
std::string jsonString(std::string_view text);
/// Appends `jsonString(text)` to `out`.
void appendJsonString(std::string& out, std::string_view text);
/// The display forms of `names` joined by ",".
std::string displayNames(const std::vector<AttributeName>& names, bool utf8);
/// "lhs->rhs" with each side as `displayNames` gives it.
std::string displayDependency(const FunctionalDependency& dependency, bool utf8);

/// The display forms of a list of names, by position. Most names are their own display form:
/// only the others are kept, so that a million plain names cost no more than a look-up list
/// of none. `names` must outlive it.
class DisplayNames {
 public:
  DisplayNames(const AttributeList& names, bool utf8);

  /// Lines ahead of the one being written whose names `prefetch` asks for.
  static constexpr std::size_t kLinesAhead = 8;

  std::size_t size() const { return names_.size(); }
  /// The display form of name `k`; valid as long as this object.
  std::string_view operator[](std::size_t k) const;
  /// Appends the display forms of the names `columns` joined by ",", as `displayNames` gives
  /// them.
  void appendJoined(std::string& out, std::span<const std::uint32_t> columns) const;
  /// Asks the processor to fetch the names `columns` (a hint, no effect on results): a list
  /// written line by line reads names from anywhere in a list too large for the cache, and
  /// asks for those of a line a few lines ahead.
  void prefetch(std::span<const std::uint32_t> columns) const {
    for (const std::uint32_t k : columns) ::prefetch(&names_[k]);
  }

 private:
  const AttributeList& names_;
  std::vector<std::pair<std::size_t, std::string>> escaped_;  // ascending by position
};

/// `bytes` as UTF-8: kept when valid UTF-8, else decoded from Windows-1250 (undefined bytes
/// as \xNN). For text that is not a name, such as the verdict word.
std::string decodedText(std::string_view bytes);

/// The textbook symbol: "a" for the distinguished symbol 0, "b<s>" for the row symbol s.
std::string symbolText(Symbol symbol);

/// Appends `number` in decimal to `out`.
void appendNumber(std::string& out, std::size_t number);
/// Appends `symbolText(symbol)` to `out`.
void appendSymbol(std::string& out, Symbol symbol);

/// The width of `text` on a terminal, counted as its UTF-8 characters.
std::size_t displayWidth(std::string_view text);

#endif  // LOSSLESS_JOIN_EXPLAIN_DISPLAY_H_
