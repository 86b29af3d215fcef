// Notes on the input: one fixture per kind of note with the notes expected,
// as a dump; files without such lines get none; the notes of one kind are
// cut at kNotesShownPerCode with their count.

#include "explain/input_notes.h"

#include <gtest/gtest.h>

#include <string>

#include "analysed_schema.h"
#include "explain/display.h"
#include "test_util.h"

namespace {

// "4:name-in-no-component D !": line, code, names, then what the note holds besides.
std::string dump(const InputNotes& notes, bool utf8) {
  // Notes are joined by "; " in the order of `shown`, so the expected strings fix the order of the
  // notes as well as what each one holds.
  std::string text;
  // Puts `before` in front of the decimal number, so that each optional part brings its own
  // separator and leaves no stray blank when it is left out.
  const auto number = [&](const char* before, std::size_t n) {
    text += before;
    text += std::to_string(n);
  };
  for (const InputNote& note : notes.shown) {
    if (!text.empty()) text += "; ";
    number("", note.line);
    text += ':';
    text += noteCodeText(note.code);
    if (!note.names.empty()) {
      text += ' ';
      text += displayNames(note.names, utf8);
    }
    // Zero stands for "no earlier line", which cannot clash with a real one because lines count
    // from 1.
    if (note.earlierLine != 0) number(" after ", note.earlierLine);
    for (std::size_t i = 0; i < note.nameLines.size(); ++i) {
      number(i == 0 ? " lines " : ",", note.nameLines[i]);
    }
    if (note.count != 0) number(" x", note.count);
    if (note.flag) text += " !";
  }
  return text;
}

// Runs the notes on a schema that is already analysed, since they depend on the columns and on the
// chase's result as well as on the text.
InputNotes notesOf(const AnalysedSchema& s) { return inputNotes(s.schema, s.columns, s.chased); }

TEST(InputNotes, OneFixturePerNote) {
  static const struct {
    const char* comment;
    std::string schema;
    const char* notes;
  } cases[] = {
      {"a byte order mark, so that A and the first name only look alike",
       "\xEF\xBB\xBF"
       "A,B\nA,C\n\nA->B\n",
       R"(1:byte-order-mark "\uFEFFA"; 2:look-alike-names A,"\uFEFFA" lines 2,1)"},
      {"a Windows file read with LF line ends: no line is blank", "A,B\r\nB,C\r\n\r\nB->C\r\n",
       R"(1:cr-line-ends x4; 2:look-alike-names B,"B\r" lines 2,1; 3:blank-looking-line)"},
      {"a line of a blank", "A,B\n \nB,C\n\nB->C\n", "2:blank-looking-line"},
      {"no component", "\nA->B\n", "0:empty-decomposition; 2:name-in-no-component A,B"},
      {"a component twice, in another order", "A,B\nB,C\nB,A\n\nA->C\n",
       "3:duplicate-component after 1"},
      {"blanks at the ends of names", "A,B\nB,C, D\n\nC-> D\nB ->C\n",
       R"(2:blank-at-end " D"; 4:blank-at-end " D"; 5:blank-at-end "B "; )"
       R"(5:name-in-no-component "B "; 5:look-alike-names B,"B " lines 1,5)"},
      {"no arrow: all names are the rhs", "A,B\nB,C\n\nC\n", "4:no-arrow"},
      {"an empty side, read as the names - and A>", "A,B\nB,C\n\n->C\nA->\n",
       "4:empty-side; 4:name-in-no-component -; 5:empty-side; 5:name-in-no-component A>"},
      {"two arrows", "A,B\nB,C\n\nA->B->C\n", "4:several-arrows"},
      {"trivial dependencies", "A,B\nB,C\n\nB->B\nA,B->A\n",
       "4:trivial-dependency; 5:trivial-dependency"},
      {"a dependency twice", "A,B\nB,C\n\nB->C\nA->B\nB->C\n", "6:duplicate-dependency after 4"},
      {"D in no component, and the only cause: row 1 is a on A, B and C",
       "A,B\nB,C\n\nB->C\nC->D\n", "5:name-in-no-component D !"},
      {"D in no component, not the only cause", "A,B\nC\n\nA->D\nD->B\n",
       "4:name-in-no-component D"},
      {"names that differ by a zero-width space, and letters composed and not",
       "caf\xC3\xA9,A\nB,cafe\xCC\x81\n\nA\xE2\x80\x8B->B\n",
       "2:look-alike-names cafe\xCC\x81,caf\xC3\xA9 lines 2,1; 4:name-in-no-component "
       "\"A\\u200B\"; 4:look-alike-names A,\"A\\u200B\" lines 1,4"},
      {"Windows-1250: a no-break space",
       "a b,c\xE9\n\na\xA0"
       "b->c\xE9\n",
       R"(3:name-in-no-component "a\xA0b" !; 3:look-alike-names a b,"a\xA0b" lines 1,3)"},
      {"lines after the second blank line", "A,B\nB,C\n\nB->C\n\nA->C\n\nmore\n",
       "6:lines-not-read x2 !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    // Kept in a variable because the dump needs its `utf8` flag too, which decides how the names
    // are displayed.
    const AnalysedSchema s = analysed(c.schema);
    EXPECT_EQ(dump(notesOf(s), s.schema.utf8), c.notes);
  }
}

// Guards against false alarms: inputs that come close to a note, such as a blank inside a name or
// a trailing blank line, must give none.
TEST(InputNotes, NoneWithoutSuchLines) {
  std::vector<std::string> schemas;
  for (const char* example :
       {"lossless.txt", "lossy.txt", "five-components.txt", "three-components-lossy.txt"}) {
    schemas.push_back(exampleAsRead(example));
  }
  schemas.push_back(spine(300, "S->A0\nS->A1\n"));
  schemas.push_back("A\n");
  schemas.push_back("A,B\n\nA->B\n\n");       // the reading ends at a blank line
  schemas.push_back("A,B\n\nA->B\n\n\n \n");  // only blanks after it
  schemas.push_back("Name,caf\xC3\xA9,x y\n\nName->caf\xC3\xA9\n");  // UTF-8 and a blank inside
  // The names A-B and C> hold the characters of the arrow, yet only the "->" between them may
  // count as one.
  schemas.push_back("A-B,C>\n\nA-B->C>\n");                          // "-" and ">" in names
  for (const std::string& schema : schemas) {
    const AnalysedSchema s = analysed(schema);
    const InputNotes notes = notesOf(s);
    EXPECT_EQ(dump(notes, s.schema.utf8), "") << schema.substr(0, 200);
    // The dump shows only the notes that were kept, so the counts per kind are checked to be zero
    // as well.
    EXPECT_EQ(notes.counts, (std::array<std::size_t, kNoteCodeCount>{}));
  }
}

TEST(InputNotes, ManyOfOneKindAreCut) {
  std::string schema = "A,B\n\n";
  for (int i = 0; i < 50; ++i) schema += "B->A\n";
  const InputNotes notes = notesOf(analysed(schema));
  const auto duplicates = static_cast<std::size_t>(NoteCode::kDuplicateDependency);
  EXPECT_EQ(notes.counts[duplicates], 49u);
  // The count covers all 49 while the list stops at the limit; the other kinds must add nothing
  // here, or the size would be larger.
  EXPECT_EQ(notes.shown.size(), kNotesShownPerCode);
  EXPECT_EQ(notes.shown.front().line, 4u);
  EXPECT_EQ(notes.shown.front().earlierLine, 3u);
  EXPECT_EQ(notes.shown.back().line, 3 + kNotesShownPerCode);
}

}  // namespace
