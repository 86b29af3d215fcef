// The verdict words that end the report, with the letter e-acute as the
// single byte E9 (as in ISO-8859-1, ISO-8859-2 and Windows-1250), never in a
// multi-byte form.

#ifndef LOSSLESS_JOIN_VERDICT_H_
#define LOSSLESS_JOIN_VERDICT_H_

inline constexpr char kLosslessWord[] = "vesztes\xE9gmentes";
inline constexpr char kLossyWord[] = "vesztes\xE9ges";

/// The report's word for a verdict: kLosslessWord when `lossless`, else kLossyWord.
constexpr const char* verdictWord(bool lossless) { return lossless ? kLosslessWord : kLossyWord; }

#endif  // LOSSLESS_JOIN_VERDICT_H_
