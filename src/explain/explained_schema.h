// The schema as the explanation needs it: what the tool's reader gives, plus
// the line number of every component and dependency (the first line of the
// file is line 1), whether the lines read are valid UTF-8, and what the
// notes on the input need to know of the lines' bytes. The lines are read by
// readSchemaFile itself, so lines, names and rules are the tool's; the
// lines after the blank line that ends the reading are only counted
// afterwards, and never change what was read.

#ifndef LOSSLESS_JOIN_EXPLAIN_EXPLAINED_SCHEMA_H_
#define LOSSLESS_JOIN_EXPLAIN_EXPLAINED_SCHEMA_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <vector>

#include "core/dependency_groups.h"
#include "core/schema_types.h"
#include "core/tableau.h"

/// A dependency line whose arrows a student most likely did not mean: none, more than one,
/// or one with nothing but blanks on a side. Arrows are the "->" in the line as written.
/// Twelve bytes, as a file may hold millions of such lines.
struct DependencyLineShape {
  std::uint32_t dependency = 0;  // its position in the dependency list
  std::uint32_t arrows = 0;      // at most UINT32_MAX counted
  bool emptyLeft = false;        // only blanks before the first arrow
  bool emptyRight = false;       // only blanks after the last arrow
};

/// Facts about the bytes of the lines, gathered as they are read.
struct LineFacts {
  bool byteOrderMark = false;                  // the file starts with EF BB BF
  std::size_t crLines = 0;                     // lines read that end in CR
  std::size_t firstCrLine = 0;                 // the first of them, or 0
  std::vector<std::size_t> blankLookingLines;  // lines of blanks and CRs only: not blank
  std::vector<DependencyLineShape> oddArrows;  // ascending by dependency
  std::size_t endLine = 0;  // the blank line that ended the reading, or 0: the file ended
  // Lines after `endLine`, which the tool does not read, and how many hold more than blanks.
  std::size_t linesAfterEnd = 0;
  std::size_t textLinesAfterEnd = 0;
  std::size_t firstTextLineAfterEnd = 0;  // 0 when none
  bool afterEndCounted = true;  // false: a read error or kLinesAfterEndBytes cut the count,
                                // or they were not looked at
  bool afterEndLooked = true;   // false: the input could block (not a regular file)
};

/// The bytes after the end of the reading that are looked at to count the lines there.
constexpr std::size_t kLinesAfterEndBytes = std::size_t{1} << 20;

/// The line numbers of a file's components or of its dependencies. Every line of a section
/// up to its blank line is an item of it, so item i is on line first + i: two numbers
/// however many lines there are.
struct LineNumbers {
  std::size_t first = 0;  // the line of item 0
  std::size_t count = 0;

  std::size_t operator[](std::size_t i) const { return first + i; }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  std::size_t front() const { return first; }
  /// Counts the next item, on `line`, which follows the last one's line.
  void add(std::size_t line) {
    if (count++ == 0) first = line;
  }
  /// Every line number, as a list.
  std::vector<std::size_t> list() const;
};

/// The components as columns (positions in the attribute list), in file order, each in line
/// order with repeats kept: the lists of a Decomposition in one array, without a string or a
/// block per name.
struct ComponentColumns {
  std::vector<std::uint32_t> columns;  // every component's columns, one after another
  std::vector<std::uint32_t> ends;     // where each component ends in `columns`

  std::size_t size() const { return ends.size(); }
  bool empty() const { return ends.empty(); }
  /// The columns of component `i`.
  std::span<const std::uint32_t> operator[](std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    return std::span<const std::uint32_t>(columns.data() + start, ends[i] - start);
  }
};

struct ExplainedSchema {
  ComponentColumns components;
  // The dependencies' sides as columns, in line order with repeats kept: side 2d is the lhs
  // of dependency d, side 2d + 1 its rhs. Their names are the attribute list's: a million
  // dependencies take no string per name written.
  ComponentColumns dependencyColumns;
  AttributeList attributes;
  LineNumbers componentLines;   // one per component
  LineNumbers dependencyLines;  // one per dependency
  bool utf8 = true;             // the lines read are valid UTF-8
  LineFacts lines;

  std::size_t dependencyCount() const { return dependencyColumns.size() / 2; }
  /// Dependency `d` by name, as a DependencyList holds it.
  FunctionalDependency dependency(std::size_t d) const;
};

/// Whether the lines after the end of the reading are counted. Reading on from a FIFO or a
/// terminal whose writer stays open would wait for it: such an input is skipped.
enum class LinesAfterEnd { kCount, kSkip };

/// The names of component `i` in line order, as a Decomposition holds them.
Component componentNames(const ExplainedSchema& schema, std::size_t i);
/// Every component's names, as a Decomposition holds them: for small inputs and tests.
Decomposition decompositionOf(const ExplainedSchema& schema);

/// Every dependency by name, as a DependencyList holds them: for the passes order, practice
/// and tests.
DependencyList dependencyListOf(const ExplainedSchema& schema);

/// The dependencies' sides by column, each sorted without repeats, as the chase takes them.
DependencySides dependencySidesOf(const ExplainedSchema& schema);

/// The starting tableau of `schema`, as buildInitialTableau makes it from the names.
Tableau startTableauOf(const ExplainedSchema& schema);

/// Reads `schema` as readSchemaFile does, keeping the line numbers; throws what it throws.
/// Then, unless `after` skips them (afterEndLooked is then false), counts the lines after the
/// end of the reading, up to kLinesAfterEndBytes, stopping at a read error without a word
/// (those lines are not the tool's); the stream's state stays as the reader left it.
ExplainedSchema readExplainedSchema(std::istream& schema,
                                    LinesAfterEnd after = LinesAfterEnd::kCount);

#endif  // LOSSLESS_JOIN_EXPLAIN_EXPLAINED_SCHEMA_H_
