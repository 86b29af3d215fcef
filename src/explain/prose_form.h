// The two prose forms of an explanation, Markdown and LaTeX, as one set of
// pieces that the prose writer puts together: inline marks appended to a
// string (a name, a symbol, a cell of a table) and blocks written to the
// output (headings, paragraphs, lists, tables). Blocks are separated by one
// blank line; text given to a block is already marked up by the same form.
// A form keeps the output stream and the layout by reference.

#ifndef LOSSLESS_JOIN_EXPLAIN_PROSE_FORM_H_
#define LOSSLESS_JOIN_EXPLAIN_PROSE_FORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/tableau.h"
#include "explain/display.h"
#include "explain/layout.h"

/// How a cell of a table is marked: changed, and when known the step (a position) that last
/// changed it.
struct CellMark {
  bool changed = false;
  std::size_t step = SIZE_MAX;
};

class ProseForm {
 public:
  virtual ~ProseForm() = default;

  /// Display text (a name, names, a dependency, an option) set apart: `A,B`, \texttt{A,B}.
  virtual void code(std::string& out, std::string_view text) const = 0;
  /// Strong text, such as the verdict word.
  virtual void strong(std::string& out, std::string_view text) const = 0;
  /// A symbol of tableau column `column` in a sentence.
  virtual void symbol(std::string& out, Symbol symbol, std::uint32_t column) const = 0;
  /// A symbol of tableau column `column` in a table or a row list, with its mark.
  virtual void cell(std::string& out, Symbol symbol, std::uint32_t column, CellMark mark) const = 0;
  /// A symbol named by letters: `letter` with the subscript `subscript` ("", "i", "ij", "2,j"),
  /// each letter of which is a variable, each digit and comma itself.
  virtual void pattern(std::string& out, char letter, std::string_view subscript) const = 0;
  /// A variable of the explanation's text, such as the i of "row i".
  virtual void variable(std::string& out, char letter) const = 0;
  /// The mark of a changed cell as a legend shows it: with the step's number, as `n`, or not.
  virtual void markLegend(std::string& out, bool withStep) const = 0;

  /// The start and end of the whole output.
  virtual void beginDocument() = 0;
  virtual void endDocument() = 0;
  /// A heading: 1 the title, 2 a section, 3 a part of one.
  virtual void heading(int level, std::string_view title) = 0;
  void paragraph(std::string_view text) {
    beginParagraph();
    paragraphPart(text);
    endParagraph();
  }
  /// A paragraph written in parts, for one too long to hold at once: begin, then its text in
  /// any number of parts, then end.
  virtual void beginParagraph() = 0;
  virtual void paragraphPart(std::string_view text) = 0;
  virtual void endParagraph() = 0;
  /// A list, numbered (each item with its number) or not.
  virtual void beginList(bool numbered) = 0;
  virtual void item(std::size_t number, std::string_view text) = 0;
  virtual void endList() = 0;
  /// A table: a header of display names (as `code` would take them) and rows of cells made by
  /// `cell`, each row led by its row number; `inItem`: inside the list item just written.
  virtual void table(const std::vector<std::string>& header,
                     const std::vector<std::pair<std::size_t, std::vector<std::string>>>& rows,
                     bool inItem) = 0;
};

/// Markdown that reads as it is in a terminal: `names` are the display names of the columns,
/// whose backticks the fences of tables must outrun.
std::unique_ptr<ProseForm> markdownForm(std::ostream& out, const TableauLayout& layout,
                                        const DisplayNames& names);
/// LaTeX: a whole document, or its body alone when `fragment`.
std::unique_ptr<ProseForm> latexForm(std::ostream& out, const TableauLayout& layout, bool fragment);

/// `text` (UTF-8) as LaTeX text: every special character escaped, blanks kept, and characters
/// outside the Latin ones that LaTeX sets with the T1 encoding as <U+XXXX>.
std::string latexText(std::string_view text);

/// `text` as a Markdown code span that shows it exactly, backticks included.
std::string codeSpan(std::string_view text);
/// Appends `codeSpan(text)` to `out`.
void appendCodeSpan(std::string& out, std::string_view text);

#endif  // LOSSLESS_JOIN_EXPLAIN_PROSE_FORM_H_
