// The lossless-join test's verdict: whether the chased starting tableau has
// a row of 0 alone, and the words that end the report, with the letter
// e-acute as the single byte E9 (as in ISO-8859-1, ISO-8859-2 and
// Windows-1250), never in a multi-byte form. This sits above the chase and
// the tableau, which know nothing of verdicts.

#ifndef LOSSLESS_JOIN_CORE_VERDICT_H_
#define LOSSLESS_JOIN_CORE_VERDICT_H_

#include "core/schema_types.h"

class ChaseRemains;

inline constexpr char kLosslessWord[] = "vesztes\xE9gmentes";
inline constexpr char kLossyWord[] = "vesztes\xE9ges";

/// The report's word for a verdict: kLosslessWord when `lossless`, else kLossyWord.
constexpr const char* verdictWord(bool lossless) { return lossless ? kLosslessWord : kLossyWord; }

/// Chases the starting tableau with `dependencies` and reports whether a row became all 0.
bool isLosslessJoin(const AttributeList& attributes, const DependencyList& dependencies,
                    const Decomposition& decomposition);

/// The same for a numbered schema, as lossless-join reads it; the chase goes into `remains`,
/// when given, instead of being freed. Not chased when no component names every column that
/// no rhs names: then no row can end all 0.
bool isLosslessJoin(const NumberedSchema& schema, ChaseRemains* remains = nullptr);

#endif  // LOSSLESS_JOIN_CORE_VERDICT_H_
