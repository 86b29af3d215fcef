// The Markdown form, written to read well in a terminal as it is: names in
// code spans, tableaux as aligned text in fenced blocks whose fence is
// longer than any run of backticks in the names, steps as a numbered list.
// A table inside a list item is indented to the item's text, which makes
// the list a loose one, with a blank line between its items.

#include <algorithm>

#include "explain/display.h"
#include "explain/prose_form.h"

namespace {

// The longest run of backticks in `text`.
std::size_t longestBacktickRun(std::string_view text) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

class MarkdownForm : public ProseForm {
 public:
  MarkdownForm(std::ostream& out, const TableauLayout& layout, const DisplayNames& names)
      : out_(out), layout_(layout) {
    std::size_t backticks = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
      backticks = std::max(backticks, longestBacktickRun(names[k]));
    }
    fence_ = std::string(std::max<std::size_t>(3, backticks + 1), '`');
  }

  void code(std::string& out, std::string_view text) const override { appendCodeSpan(out, text); }
  void strong(std::string& out, std::string_view text) const override {
    out += "**";
    out += text;
    out += "**";
  }
  void symbol(std::string& out, Symbol symbol, std::uint32_t column) const override {
    out += '`';
    layout_.appendSymbol(out, symbol, column);
    out += '`';
  }
  void cell(std::string& out, Symbol symbol, std::uint32_t column, CellMark mark) const override {
    layout_.appendSymbol(out, symbol, column);
    if (mark.changed) out += '*';
    if (mark.step != SIZE_MAX) appendNumber(out, mark.step + 1);
  }
  void pattern(std::string& out, char letter, std::string_view subscript) const override {
    out += '`';
    out += letter;
    for (const char c : subscript) {
      const bool variable = c >= 'a' && c <= 'z';
      if (variable) out += '<';
      out += c;
      if (variable) out += '>';
    }
    out += '`';
  }

  void variable(std::string& out, char letter) const override { out += letter; }
  void markLegend(std::string& out, bool withStep) const override {
    out += withStep ? "`*n`" : "`*`";
  }

  void beginDocument() override {}
  void endDocument() override {}
  void heading(int level, std::string_view title) override {
    separate();
    out_ << std::string(static_cast<std::size_t>(level), '#') << ' ' << title << '\n';
  }
  void beginParagraph() override { separate(); }
  void paragraphPart(std::string_view text) override { out_ << text; }
  void endParagraph() override { out_ << '\n'; }
  // A list starts with its first item, so that a list without items leaves no trace.
  void beginList(bool numbered) override {
    numbered_ = numbered;
    loose_ = false;
    started_ = false;
  }
  void item(std::size_t number, std::string_view text) override {
    if (!started_) separate();
    started_ = true;
    line_.clear();
    if (loose_) line_ += '\n';
    if (numbered_) {
      appendNumber(line_, number);
      line_ += ". ";
    } else {
      line_ += "- ";
    }
    indent_ = line_.size() - loose_;
    line_ += text;
    line_ += '\n';
    out_ << line_;
  }
  void endList() override {}
  void table(const std::vector<std::string>& header,
             const std::vector<std::pair<std::size_t, std::vector<std::string>>>& rows,
             bool inItem) override;

 private:
  void separate() {
    if (pending_) out_ << '\n';
    pending_ = true;
  }

  std::ostream& out_;
  const TableauLayout& layout_;
  std::string fence_;
  bool pending_ = false;  // a block was written: the next one starts after a blank line
  bool numbered_ = false;
  bool started_ = false;
  bool loose_ = false;      // a table was put into an item of this list
  std::size_t indent_ = 0;  // the width of the last item's number
  std::string line_;
};

// Each column as wide as its widest entry, two blanks between columns.
void MarkdownForm::table(const std::vector<std::string>& header,
                         const std::vector<std::pair<std::size_t, std::vector<std::string>>>& rows,
                         bool inItem) {
  std::vector<std::vector<std::string>> lines = {{"row"}};
  lines[0].insert(lines[0].end(), header.begin(), header.end());
  for (const auto& [row, cells] : rows) {
    lines.push_back({std::to_string(row + 1)});
    lines.back().insert(lines.back().end(), cells.begin(), cells.end());
  }
  std::vector<std::size_t> widths(lines[0].size(), 0);
  for (const auto& line : lines) {
    for (std::size_t k = 0; k < line.size(); ++k) {
      widths[k] = std::max(widths[k], displayWidth(line[k]));
    }
  }
  const std::string indent(inItem ? indent_ : 0, ' ');
  if (inItem) {
    out_ << '\n';
    loose_ = true;
  } else {
    separate();
  }
  out_ << indent << fence_ << "text\n";
  for (const auto& line : lines) {
    std::string text = indent;
    for (std::size_t k = 0; k < line.size(); ++k) {
      text += line[k];
      if (k + 1 < line.size()) text.append(widths[k] - displayWidth(line[k]) + 2, ' ');
    }
    out_ << text << '\n';
  }
  out_ << indent << fence_ << '\n';
}

}  // namespace

std::string codeSpan(std::string_view text) {
  std::string out;
  appendCodeSpan(out, text);
  return out;
}

void appendCodeSpan(std::string& out, std::string_view text) {
  const std::size_t fence = longestBacktickRun(text) + 1;
  const bool pad = !text.empty() && (text.front() == '`' || text.back() == '`');
  out.append(fence, '`');
  if (pad) out += ' ';
  out += text;
  if (pad) out += ' ';
  out.append(fence, '`');
}

std::unique_ptr<ProseForm> markdownForm(std::ostream& out, const TableauLayout& layout,
                                        const DisplayNames& names) {
  return std::make_unique<MarkdownForm>(out, layout, names);
}
