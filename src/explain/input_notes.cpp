// Each kind of note from what it needs: the facts of the lines (byte order
// mark, CRs, arrows, the lines not read), the names and lines of the
// components and dependencies, their column sets, and the chased tableau
// for whether the names in no component alone make the verdict lossy.

#include "explain/input_notes.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "explain/characters.h"

namespace {

// Counts each note by code and keeps the first kNotesShownPerCode of each code in the order they
// are added, not by line. For a code that two passes add, such as kBlankAtEnd, the pass that runs
// first takes the places first.
class NoteList {
 public:
  void add(InputNote note) {
    // The count goes up before the comparison, so the 20th note of a code is still kept and the
    // 21st is only counted.
    if (++notes_.counts[static_cast<std::size_t>(note.code)] <= kNotesShownPerCode) {
      notes_.shown.push_back(std::move(note));
    }
  }

  // Moves the notes out, so it is to be called once, after the last add.
  InputNotes finish() {
    std::stable_sort(notes_.shown.begin(), notes_.shown.end(),
                     [](const InputNote& a, const InputNote& b) {
                       return a.line != b.line ? a.line < b.line : a.code < b.code;
                     });
    return std::move(notes_);
  }

 private:
  InputNotes notes_;
};

InputNote noteOf(NoteCode code, std::size_t line, std::size_t item = 0) {
  InputNote note;
  note.code = code;
  note.line = line;
  note.item = item;
  return note;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only a space or a tab counts as a blank here, not a CR. The test for an empty name has to come
// first, as front() and back() need a character.
bool hasBlankEnd(std::string_view name) {
  return !name.empty() && (isBlank(name.front()) || isBlank(name.back()));
}

// Which names have a blank at either end, by column; empty when none has (most files), so
// that no line needs a look at its names.
std::vector<bool> blankEndNames(const ExplainedSchema& schema) {
  std::vector<bool> blankEnd;
  for (std::size_t k = 0; k < schema.attributes.size(); ++k) {
    if (!hasBlankEnd(schema.attributes[k])) continue;
    // The first hit gives the vector its full size; later calls change nothing, as the size is the
    // same.
    blankEnd.resize(schema.attributes.size(), false);
    blankEnd[k] = true;
  }
  return blankEnd;
}

// An empty `blankEnd` means that no name has such a blank. It must be tested first, since indexing
// the empty vector would read past its end.
bool hasBlankEndName(const std::vector<bool>& blankEnd, std::span<const std::uint32_t> columns) {
  return !blankEnd.empty() &&
         std::any_of(columns.begin(), columns.end(), [&](std::uint32_t k) { return blankEnd[k]; });
}

// The binary search needs `blankLookingLines` in ascending order.
bool isBlankLooking(const ExplainedSchema& schema, std::size_t line) {
  const std::vector<std::size_t>& lines = schema.lines.blankLookingLines;
  return std::binary_search(lines.begin(), lines.end(), line);
}

// Makes the notes that follow from the line facts alone, without comparing names or columns.
void noteReading(const ExplainedSchema& schema, NoteList& notes) {
  const LineFacts& facts = schema.lines;
  if (facts.byteOrderMark) {
    InputNote note = noteOf(NoteCode::kByteOrderMark, 1);
    if (!schema.componentLines.empty() && schema.componentLines.front() == 1) {
      note.names.push_back(schema.attributes[schema.components[0].front()]);
    }
    notes.add(std::move(note));
  }
  if (facts.crLines > 0) {
    // One note stands for all the lines ending in CR: it is placed at the first of them and
    // carries their count.
    InputNote note = noteOf(NoteCode::kCrLineEnds, facts.firstCrLine);
    note.count = facts.crLines;
    notes.add(std::move(note));
  }
  for (const std::size_t line : facts.blankLookingLines) {
    notes.add(noteOf(NoteCode::kBlankLookingLine, line));
  }
  // Lines after the end that hold only blanks make no note. When the flag is false the count
  // covers only what was looked at, so there may be more lines of text.
  if (facts.textLinesAfterEnd > 0) {
    InputNote note = noteOf(NoteCode::kLinesNotRead, facts.firstTextLineAfterEnd);
    note.count = facts.textLinesAfterEnd;
    note.flag = facts.afterEndCounted;
    notes.add(std::move(note));
  }
}

// The names of a line with a blank at either end, as one note.
void noteBlankEnds(std::initializer_list<const std::vector<AttributeName>*> lists, std::size_t line,
                   std::size_t item, NoteList& notes) {
  // Collects names across all the lists, each once and in the order met: lists {" A", "B"} and {"
  // A", "C "} give one note with " A" and "C ". When no name qualifies it returns before a note is
  // made, so callers need not check first.
  const auto blankEnd = [](const AttributeName& name) { return hasBlankEnd(name); };
  if (std::none_of(lists.begin(), lists.end(), [&](const std::vector<AttributeName>* names) {
        return std::any_of(names->begin(), names->end(), blankEnd);
      })) {
    return;
  }
  InputNote note = noteOf(NoteCode::kBlankAtEnd, line, item);
  for (const std::vector<AttributeName>* names : lists) {
    for (const AttributeName& name : *names) {
      if (blankEnd(name) &&
          std::find(note.names.begin(), note.names.end(), name) == note.names.end()) {
        note.names.push_back(name);
      }
    }
  }
  notes.add(std::move(note));
}

// A note for every item equal to an earlier one; `lines` gives each item's line.
template <typename Hash, typename Equal>
void noteDuplicates(NoteCode code, std::size_t count, const LineNumbers& lines, Hash hash,
                    Equal equal, NoteList& notes) {
  // first[i] is the index of the earliest item equal to item i, or i itself. With items 0, 1 and 2
  // all equal, items 1 and 2 each get a note, and both point to the line of item 0.
  const std::vector<std::uint32_t> first = firstEqualItems(count, hash, equal);
  for (std::size_t i = 0; i < count; ++i) {
    if (first[i] == i) continue;
    InputNote note = noteOf(code, lines[i], i);
    note.earlierLine = lines[first[i]];
    notes.add(std::move(note));
  }
}

void noteComponents(const ExplainedSchema& schema, const ColumnSchema& columns,
                    const std::vector<bool>& blankEnd, NoteList& notes) {
  // There is no line to point to, so the note is about the file as a whole.
  if (schema.components.empty()) notes.add(noteOf(NoteCode::kEmptyDecomposition, 0));
  for (std::size_t i = 0; i < schema.components.size(); ++i) {
    const std::size_t line = schema.componentLines[i];
    // Such a line already has its own note from noteReading, and a second one about its blanks
    // would only repeat it.
    if (isBlankLooking(schema, line)) continue;
    // The names are made only for a line that has such a name: few lines do.
    if (hasBlankEndName(blankEnd, schema.components[i])) {
      const Component names = componentNames(schema, i);
      noteBlankEnds({&names}, line, i, notes);
    }
  }
  // Duplicates are judged on the column sets of `columns`, not on the names as written. The hash
  // has to agree with the comparison: equal sets must hash alike, or a duplicate would be missed.
  noteDuplicates(
      NoteCode::kDuplicateComponent, columns.componentCount(), schema.componentLines,
      [&](std::size_t i) { return columnSetHash(columns.component(i)); },
      [&](std::size_t i, std::size_t j) {
        return sameColumns(columns.component(i), columns.component(j));
      },
      notes);
}

// One line can get more than one note: two arrows with nothing before the first give both
// kSeveralArrows and kEmptySide. Both sides empty still make a single kEmptySide note.
void noteArrows(const ExplainedSchema& schema, NoteList& notes) {
  for (const DependencyLineShape& shape : schema.lines.oddArrows) {
    const std::size_t line = schema.dependencyLines[shape.dependency];
    if (isBlankLooking(schema, line)) continue;
    if (shape.arrows == 0) notes.add(noteOf(NoteCode::kNoArrow, line, shape.dependency));
    if (shape.arrows > 1) notes.add(noteOf(NoteCode::kSeveralArrows, line, shape.dependency));
    if (shape.emptyLeft || shape.emptyRight) {
      notes.add(noteOf(NoteCode::kEmptySide, line, shape.dependency));
    }
  }
}

void noteDependencies(const ExplainedSchema& schema, const ColumnSchema& columns,
                      const std::vector<bool>& blankEnd, NoteList& notes) {
  noteArrows(schema, notes);
  for (std::size_t d = 0; d < schema.dependencyCount(); ++d) {
    const std::size_t line = schema.dependencyLines[d];
    // An empty right side is a subset of any set, so without the first test each dependency with
    // nothing on the right would count as trivial. With lhs {0, 2} and rhs {2} the note is made.
    if (!columns.rhs(d).empty() && isSubset(columns.rhs(d), columns.lhs(d))) {
      notes.add(noteOf(NoteCode::kTrivialDependency, line, d));
    }
    if (isBlankLooking(schema, line)) continue;
    // As for components, the names are made only for a line that has such a name.
    if (hasBlankEndName(blankEnd, schema.dependencyColumns[2 * d]) ||
        hasBlankEndName(blankEnd, schema.dependencyColumns[2 * d + 1])) {
      // The local holds both sides while noteBlankEnds reads them through pointers.
      const FunctionalDependency dependency = schema.dependency(d);
      noteBlankEnds({&dependency.lhs, &dependency.rhs}, line, d, notes);
    }
  }
  const auto hash = [&](std::size_t d) {
    // The factor 3 makes the hash depend on which side is which, so that A->B and B->A do not
    // collide merely by having swapped sides. A collision does no harm, as `equal` decides.
    return columnSetHash(columns.lhs(d)) * 3 + columnSetHash(columns.rhs(d));
  };
  const auto equal = [&](std::size_t d, std::size_t e) {
    return sameColumns(columns.lhs(d), columns.lhs(e)) &&
           sameColumns(columns.rhs(d), columns.rhs(e));
  };
  noteDuplicates(NoteCode::kDuplicateDependency, columns.dependencyCount(), schema.dependencyLines,
                 hash, equal, notes);
}

// One note per dependency line that names columns no component holds, for the first
// line of each such name.
void noteNamesInNoComponent(const ExplainedSchema& schema, const ColumnSchema& columns,
                            const std::vector<std::size_t>& aCounts, NoteList& notes) {
  std::vector<bool> covered(columns.columns(), false);
  std::size_t coveredCount = 0;
  for (std::size_t i = 0; i < columns.componentCount(); ++i) {
    for (const std::uint32_t k : columns.component(i)) {
      // Adds 1 only when the column is met for the first time, so it must come before the line
      // that marks it covered.
      coveredCount += !covered[k];
      covered[k] = true;
    }
  }
  // With every column covered there is nothing to report, and `aCounts` is not read; that is why
  // it may be empty in this case.
  if (coveredCount == columns.columns()) return;
  // An uncovered column never holds `a`: a row that is `a` on every other column is all
  // `a` but for them.
  bool alone = false;
  // No row can have more than coveredCount cells of `a`, so equality means `a` on every covered
  // column. With 5 columns of which 4 are covered, a row counting 4 sets `alone`.
  for (std::size_t i = 0; i < aCounts.size() && !alone; ++i) alone = aCounts[i] == coveredCount;
  std::vector<bool> noted(columns.columns(), false);
  for (std::size_t d = 0; d < columns.dependencyCount(); ++d) {
    // The note is made before it is known whether the line has such a name, and is dropped below
    // if its names stay empty.
    InputNote note = noteOf(NoteCode::kNameInNoComponent, schema.dependencyLines[d], d);
    note.flag = alone;
    for (const Columns side : {columns.lhs(d), columns.rhs(d)}) {
      for (const std::uint32_t k : side) {
        // A name is reported once, at the first dependency that has it: if dependencies 2 and 5
        // both use it, only the note of 2 lists it.
        if (covered[k] || noted[k]) continue;
        noted[k] = true;
        note.names.push_back(schema.attributes[k]);
      }
    }
    if (!note.names.empty()) notes.add(std::move(note));
  }
}

// Printable ASCII without a blank at either end: its own look-alike key.
bool isOwnKey(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  // Tabs and other control characters fail the lower bound. Bytes from 0x80 up fail one of the two
  // bounds whether char is signed or not.
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The first line of each of `names`.
std::vector<std::size_t> firstLinesOf(const ExplainedSchema& schema,
                                      const std::vector<AttributeName>& names) {
  // The keys are views into `names`, which must stay unchanged while the map is in use. The value
  // 0 means not seen yet, as lines count from 1.
  std::unordered_map<std::string_view, std::size_t> first;
  for (const AttributeName& name : names) first.emplace(name, 0);
  const auto see = [&](const std::vector<AttributeName>& list, std::size_t line) {
    for (const AttributeName& name : list) {
      const auto it = first.find(name);
      if (it != first.end() && it->second == 0) it->second = line;
    }
  };
  // Components are scanned before dependencies because they come first in the file; the first line
  // stored for a name is then its earliest, and later ones are ignored.
  for (std::size_t i = 0; i < schema.components.size(); ++i) {
    for (const std::uint32_t k : schema.components[i]) {
      const auto it = first.find(schema.attributes[k]);
      if (it != first.end() && it->second == 0) it->second = schema.componentLines[i];
    }
  }
  for (std::size_t d = 0; d < schema.dependencyCount(); ++d) {
    const FunctionalDependency dependency = schema.dependency(d);
    see(dependency.lhs, schema.dependencyLines[d]);
    see(dependency.rhs, schema.dependencyLines[d]);
  }
  std::vector<std::size_t> lines;
  for (const AttributeName& name : names) lines.push_back(first[name]);
  return lines;
}

// Names are grouped by key; most names are their own key, and only the others are
// hashed, each group then joined by the name that is that key, if any.
void noteLookAlikes(const ExplainedSchema& schema, NoteList& notes) {
  // An ordered map makes the order of the groups, and so which notes are kept past the limit,
  // depend on the keys alone.
  std::map<std::u32string, std::vector<std::size_t>> groups;
  for (std::size_t k = 0; k < schema.attributes.size(); ++k) {
    if (!isOwnKey(schema.attributes[k])) {
      groups[lookAlikeKey(schema.attributes[k], schema.utf8)].push_back(k);
    }
  }
  for (auto& [key, members] : groups) {
    const bool ascii = std::all_of(key.begin(), key.end(), [](char32_t c) { return c < 0x80; });
    // Narrowing the key to char is meaningful only for an ASCII key, hence the `ascii` test below.
    // The search relies on the attributes being sorted by bytes.
    const std::string plain(key.begin(), key.end());
    const auto it = std::lower_bound(schema.attributes.begin(), schema.attributes.end(), plain);
    // Requiring isOwnKey keeps a name from being added twice: a name that is not its own key was
    // already grouped in the loop above.
    if (ascii && it != schema.attributes.end() && *it == plain && isOwnKey(plain)) {
      members.push_back(static_cast<std::size_t>(it - schema.attributes.begin()));
    }
    if (members.size() < 2) continue;
    // The name that is the key was added last, so sorting puts the members back in attribute
    // order.
    std::sort(members.begin(), members.end());
    InputNote note = noteOf(NoteCode::kLookAlikeNames, 0);
    for (const std::size_t k : members) note.names.push_back(schema.attributes[k]);
    note.nameLines = firstLinesOf(schema, note.names);
    note.line = *std::max_element(note.nameLines.begin(), note.nameLines.end());
    notes.add(std::move(note));
  }
}

}  // namespace

std::string_view noteCodeText(NoteCode code) {
  // Indexed by the enum's value, so the texts must stand in the order of NoteCode. kNoteCodeCount
  // is taken from kLinesNotRead, so that code must remain the last one.
  static constexpr std::string_view kTexts[kNoteCodeCount] = {
      "byte-order-mark",
      "cr-line-ends",
      "blank-looking-line",
      "empty-decomposition",
      "duplicate-component",
      "blank-at-end",
      "no-arrow",
      "empty-side",
      "several-arrows",
      "trivial-dependency",
      "duplicate-dependency",
      "name-in-no-component",
      "look-alike-names",
      "lines-not-read",
  };
  return kTexts[static_cast<std::size_t>(code)];
}

InputNotes inputNotes(const ExplainedSchema& schema, const ColumnSchema& columns,
                      const Tableau& chased) {
  std::vector<std::size_t> aCounts(chased.rowCount());
  // zeroCount gives the row's number of `a` cells, which is all that the notes need of the
  // tableau.
  for (std::size_t i = 0; i < aCounts.size(); ++i) aCounts[i] = chased.zeroCount(i);
  return inputNotes(schema, columns, aCounts);
}

InputNotes inputNotes(const ExplainedSchema& schema, const ColumnSchema& columns,
                      const std::vector<std::size_t>& aCounts) {
  NoteList notes;
  noteReading(schema, notes);
  // Worked out once and shared by the two passes that look for blanks at the ends of names.
  const std::vector<bool> blankEnd = blankEndNames(schema);
  noteComponents(schema, columns, blankEnd, notes);
  noteDependencies(schema, columns, blankEnd, notes);
  noteNamesInNoComponent(schema, columns, aCounts, notes);
  noteLookAlikes(schema, notes);
  return notes.finish();
}
