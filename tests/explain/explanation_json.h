// Reading an explanation's JSON back, for the tests: a small JSON parser and
// the chase that a document tells, in the tableau's own terms. Reading it
// checks the document's layout against rules of its own, written here
// without the writers' code: each attribute's indexes (shown, file and byte
// order) and bytes, every symbol's name in the notation of the document, the
// starting tableau, and the tableau after each step and the marks of the
// final one against a replay of the steps.

#ifndef LOSSLESS_JOIN_EXPLANATION_JSON_H_
#define LOSSLESS_JOIN_EXPLANATION_JSON_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explain/explained_schema.h"
#include "explain_checker.h"

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::int64_t number = 0;  // integers only: the explanation writes no others
  std::string text;
  std::vector<JsonValue> items;    // an array's; an object's values
  std::vector<std::string> names;  // an object's, one per value in `items`

  /// The member `key` of an object; a null value when there is none.
  const JsonValue& operator[](std::string_view key) const;
};

/// The value that `text` holds, or nothing when it is not one JSON document.
std::optional<JsonValue> parseJson(std::string_view text);

/// Reads the chase that `document` (an explanation of `schema` that lists every step and
/// whose tableaux are shown in full) tells into `told`; returns "" or what is wrong.
std::string readToldChase(const JsonValue& document, const ExplainedSchema& schema,
                          ToldChase& told);

/// Checks the analyses beside the verdict in `document` (an explanation of `schema`, small
/// enough to be given whole) against rules of their own; returns "" or what is wrong.
std::string checkToldAnalyses(const JsonValue& document, const ExplainedSchema& schema);

#endif  // LOSSLESS_JOIN_EXPLANATION_JSON_H_
