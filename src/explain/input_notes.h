// Notes on the input: what a student most likely did not mean, each with
// its line and a stable code, found without changing the verdict. Each note
// is plain data; the writers word it. The notes of one code are many at
// most kNotesShownPerCode at a time, with the count of all of them.

#ifndef LOSSLESS_JOIN_EXPLAIN_INPUT_NOTES_H_
#define LOSSLESS_JOIN_EXPLAIN_INPUT_NOTES_H_

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/tableau.h"
#include "explain/column_schema.h"
#include "explain/explained_schema.h"

/// Notes of one code kept, at most; the others are only counted.
constexpr std::size_t kNotesShownPerCode = 20;

/// In the order the notes of one line are listed.
enum class NoteCode {
  kByteOrderMark,        // the file starts with a UTF-8 byte order mark, now in a name
  kCrLineEnds,           // lines end in CR: a Windows file read with LF line ends
  kBlankLookingLine,     // a line of blanks or CRs only: not a blank line to the tool
  kEmptyDecomposition,   // no component at all
  kDuplicateComponent,   // the same names as an earlier component
  kBlankAtEnd,           // a name with a blank at its start or end
  kNoArrow,              // a dependency line without "->": all its names are the rhs
  kEmptySide,            // a dependency line with nothing but blanks on a side of "->"
  kSeveralArrows,        // a dependency line with more than one "->"
  kTrivialDependency,    // the rhs lies inside the lhs
  kDuplicateDependency,  // the same sides as an earlier dependency
  kNameInNoComponent,    // a dependency name that no component holds: its column is all b
  kLookAlikeNames,       // names that differ only by hidden characters or letter forms
  kLinesNotRead,         // lines after the blank line that ends the dependencies
};
constexpr std::size_t kNoteCodeCount = static_cast<std::size_t>(NoteCode::kLinesNotRead) + 1;

/// The code as the JSON gives it: "byte-order-mark", "cr-line-ends", ...
std::string_view noteCodeText(NoteCode code);

struct InputNote {
  NoteCode code = NoteCode::kByteOrderMark;
  std::size_t line = 0;  // the line it is about; 0: the file as a whole
  // What it is about: a component's row or a dependency's position, when it is on one.
  std::size_t item = 0;
  std::size_t earlierLine = 0;         // duplicates: the line of the first
  std::vector<AttributeName> names;    // the names it is about
  std::vector<std::size_t> nameLines;  // look-alike names: the first line of each name
  std::size_t count = 0;               // CR line ends: the lines; lines not read: the lines of text
  // Name in no component: these names alone make the verdict lossy (a row is `a` on every
  // other column). Lines not read: the count reached the end of the file.
  bool flag = false;
};

struct InputNotes {
  std::vector<InputNote> shown;                      // by line, then by code
  std::array<std::size_t, kNoteCodeCount> counts{};  // every note of each code
};

/// The notes on `schema`, whose tableau `chased` is after the chase; `columns` is the schema by
/// column.
InputNotes inputNotes(const ExplainedSchema& schema, const ColumnSchema& columns,
                      const Tableau& chased);
/// The same, given what the notes read of the chased tableau: its count of `a` cells by row
/// (which may be empty when every column is in some component).
InputNotes inputNotes(const ExplainedSchema& schema, const ColumnSchema& columns,
                      const std::vector<std::size_t>& aCounts);

#endif  // LOSSLESS_JOIN_EXPLAIN_INPUT_NOTES_H_
