// The LaTeX form: a document of the standard article class with the T1 font
// encoding (which sets the Latin letters that the display rules give, among
// them every character of Windows-1250), Latin Modern when installed; or the
// body alone, for slides and exams. Names are in \texttt with every special
// character escaped and each blank kept; symbols are in math mode with their
// numbers as subscripts, a changed cell's mark as a superscript; tableaux are
// tabulars; numbered items carry their step numbers as labels.

#include <string>

#include "explain/display.h"
#include "explain/prose_form.h"

namespace {

// The characters above ASCII that LaTeX sets with T1 (as tested with pdflatex): Latin-1 and
// Latin Extended-A less a few, and the other characters of Windows-1250. The no-break space
// and the soft hyphen would not show, so they do not count.
bool isSetByT1(std::uint32_t code) {
  if (code >= 0xA1 && code <= 0x17E) {
    switch (code) {
      case 0xAD:
      case 0x126:
      case 0x127:
      case 0x138:
      case 0x13F:
      case 0x140:
      case 0x149:
      case 0x166:
      case 0x167:
        return false;
      default:
        return true;
    }
  }
  static const std::uint32_t kOthers[] = {
      0x2C7,  0x2D8,  0x2D9,  0x2DB,  0x2DD,  0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C,
      0x201D, 0x201E, 0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122};
  for (const std::uint32_t other : kOthers) {
    if (code == other) return true;
  }
  return false;
}

// The LaTeX of one ASCII character: the special ones escaped, a blank kept however many
// follow, a hyphen kept from the -- and --- ligatures.
void appendAscii(std::string& out, char c) {
  static const struct {
    char c;
    const char* latex;
  } kEscapes[] = {
      {'\\', "\\textbackslash{}"},
      {'{', "\\{"},
      {'}', "\\}"},
      {'#', "\\#"},
      {'$', "\\$"},
      {'%', "\\%"},
      {'&', "\\&"},
      {'_', "\\_"},
      {'~', "\\textasciitilde{}"},
      {'^', "\\textasciicircum{}"},
      {'<', "\\textless{}"},
      {'>', "\\textgreater{}"},
      {'|', "\\textbar{}"},
      {'"', "\\textquotedbl{}"},
      {'\'', "\\textquotesingle{}"},
      {'`', "\\textasciigrave{}"},
      {'-', "-{}"},
      {' ', "\\ "},
  };
  for (const auto& escape : kEscapes) {
    if (c == escape.c) {
      out += escape.latex;
      return;
    }
  }
  out += c;
}

void appendCodePoint(std::string& out, std::uint32_t code) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "\\ensuremath{\\langle}U+";
  for (int shift = code > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) {
    out += kDigits[code >> shift & 0xF];
  }
  out += "\\ensuremath{\\rangle}";
}

// The length of the UTF-8 sequence that `lead` starts, and its first bits; 0 for no lead byte.
std::size_t sequenceLength(unsigned char lead, std::uint32_t& code) {
  if (lead >= 0xC2 && lead <= 0xDF) return code = lead & 0x1F, 2;
  if (lead >= 0xE0 && lead <= 0xEF) return code = lead & 0x0F, 3;
  if (lead >= 0xF0 && lead <= 0xF4) return code = lead & 0x07, 4;
  return 0;
}

}  // namespace

std::string latexText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      appendAscii(out, static_cast<char>(c));
      ++i;
      continue;
    }
    std::uint32_t code = c;
    std::size_t length = c < 0x80 ? 1 : sequenceLength(c, code);
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t j = 1; valid && j < length; ++j) {
      const unsigned char next = static_cast<unsigned char>(text[i + j]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    if (!valid) code = 0xFFFD, length = 1;
    if (isSetByT1(code)) {
      out.append(text.substr(i, length));
    } else {
      appendCodePoint(out, code);
    }
    i += length;
  }
  return out;
}

namespace {

void appendMathSymbol(std::string& out, const SymbolParts& parts) {
  out += parts.letter;
  if (parts.count == 0) return;
  out += "_{";
  for (std::size_t i = 0; i < parts.count; ++i) {
    if (i > 0 && parts.comma) out += ',';
    out += std::to_string(parts.numbers[i]);
  }
  out += '}';
}

class LatexProse : public ProseForm {
 public:
  LatexProse(std::ostream& out, const TableauLayout& layout, bool fragment)
      : out_(out), layout_(layout), fragment_(fragment) {}

  void code(std::string& out, std::string_view text) const override {
    out += "\\texttt{";
    out += latexText(text);
    out += '}';
  }
  void strong(std::string& out, std::string_view text) const override {
    out += "\\textbf{";
    out += latexText(text);
    out += '}';
  }
  void symbol(std::string& out, Symbol symbol, std::uint32_t column) const override {
    out += '$';
    appendMathSymbol(out, layout_.parts(symbol, column));
    out += '$';
  }
  void cell(std::string& out, Symbol symbol, std::uint32_t column, CellMark mark) const override {
    out += '$';
    appendMathSymbol(out, layout_.parts(symbol, column));
    if (mark.changed) {
      out += "^{*";
      if (mark.step != SIZE_MAX) appendNumber(out, mark.step + 1);
      out += '}';
    }
    out += '$';
  }
  void pattern(std::string& out, char letter, std::string_view subscript) const override {
    out += '$';
    out += letter;
    if (!subscript.empty()) {
      out += "_{";
      out += subscript;
      out += '}';
    }
    out += '$';
  }

  void variable(std::string& out, char letter) const override {
    out += '$';
    out += letter;
    out += '$';
  }
  void markLegend(std::string& out, bool withStep) const override {
    out += withStep ? "$^{*n}$" : "$^{*}$";
  }

  void beginDocument() override {
    if (fragment_) {
      out_ << "% lossless-join-explain " LJ_VERSION
              ": the body of a document; it needs \\usepackage[T1]{fontenc}.\n";
      return;
    }
    out_ << "% Written by lossless-join-explain " LJ_VERSION ".\n"
         << "\\documentclass{article}\n\\usepackage[T1]{fontenc}\n"
         << "\\IfFileExists{lmodern.sty}{\\usepackage{lmodern}}{}\n"
         << "\\setlength{\\parindent}{0pt}\n\\setlength{\\parskip}{0.6\\baselineskip}\n"
         << "\\begin{document}\n";
  }
  void endDocument() override {
    if (!fragment_) out_ << "\n\\end{document}\n";
  }
  void heading(int level, std::string_view title) override {
    static const char* const kCommands[] = {"section", "subsection", "subsubsection"};
    out_ << '\n' << '\\' << kCommands[level - 1] << "*{" << title << "}\n";
  }
  void beginParagraph() override { out_ << '\n'; }
  void paragraphPart(std::string_view text) override { out_ << text; }
  void endParagraph() override { out_ << '\n'; }
  // A list starts with its first item: LaTeX refuses a list without items.
  void beginList(bool numbered) override {
    numbered_ = numbered;
    started_ = false;
  }
  void item(std::size_t number, std::string_view text) override {
    if (!started_) out_ << (numbered_ ? "\n\\begin{enumerate}\n" : "\n\\begin{itemize}\n");
    started_ = true;
    line_ = "\\item";
    if (numbered_) {
      line_ += '[';
      appendNumber(line_, number);
      line_ += ".]";
    }
    line_ += ' ';
    line_ += text;
    line_ += '\n';
    out_ << line_;
  }
  void endList() override {
    if (started_) out_ << (numbered_ ? "\\end{enumerate}\n" : "\\end{itemize}\n");
    started_ = false;
  }
  void table(const std::vector<std::string>& header,
             const std::vector<std::pair<std::size_t, std::vector<std::string>>>& rows,
             bool inItem) override {
    out_ << (inItem ? "\\par\\smallskip\n" : "\n\\begin{center}\n") << "\\begin{tabular}{r|"
         << std::string(header.size(), 'c') << "}\nrow";
    for (const std::string& name : header) out_ << " & \\texttt{" << latexText(name) << '}';
    out_ << " \\\\\n\\hline\n";
    for (const auto& [row, cells] : rows) {
      out_ << row + 1;
      for (const std::string& cell : cells) out_ << " & " << cell;
      out_ << " \\\\\n";
    }
    out_ << "\\end{tabular}\n" << (inItem ? "" : "\\end{center}\n");
  }

 private:
  std::ostream& out_;
  const TableauLayout& layout_;
  const bool fragment_;
  bool numbered_ = false;
  bool started_ = false;
  std::string line_;
};

}  // namespace

std::unique_ptr<ProseForm> latexForm(std::ostream& out, const TableauLayout& layout,
                                     bool fragment) {
  return std::make_unique<LatexProse>(out, layout, fragment);
}
