// The file order. The starting tableau gives each attribute of a component
// the first row that names it, so only a row that names two new attributes
// needs its names looked up, for their written order; the attributes that
// only dependencies name are placed from the dependencies' columns, in order.

#include "explain/layout.h"

#include <string_view>

#include "explain/display.h"

namespace {

constexpr std::uint32_t kNoPlace = UINT32_MAX;

// Places the columns that dependencies alone name, in the order in which they name them.
void placeDependencyNames(const ExplainedSchema& schema, std::vector<std::uint32_t>& places,
                          std::uint32_t& placed) {
  for (const std::uint32_t column : schema.dependencyColumns.columns) {
    if (places[column] != kNoPlace) continue;
    places[column] = placed++;
    if (placed == places.size()) return;
  }
}

// Each column's place in the order in which the file first names its attribute.
std::vector<std::uint32_t> filePlaces(const ExplainedSchema& schema, const Tableau& start) {
  const std::size_t columns = start.columnCount();
  // The columns grouped by the first row that holds 0 in them, a counting sort.
  // Counts of columns, which are 32-bit: four bytes a row.
  std::vector<std::uint32_t> firsts(start.rowCount() + 1, 0);
  for (std::size_t k = 0; k < columns; ++k) {
    if (!start.storedCells(k).empty()) ++firsts[start.storedCells(k).front().row + 1];
  }
  for (std::size_t i = 0; i < start.rowCount(); ++i) firsts[i + 1] += firsts[i];
  std::vector<std::uint32_t> byRow(firsts.back());
  std::vector<std::uint32_t> fill(firsts.begin(), firsts.end() - 1);
  for (std::uint32_t k = 0; k < columns; ++k) {
    if (!start.storedCells(k).empty()) byRow[fill[start.storedCells(k).front().row]++] = k;
  }
  std::vector<std::uint32_t> places(columns, kNoPlace);
  std::uint32_t placed = 0;
  for (std::size_t i = 0; i < start.rowCount(); ++i) {
    if (firsts[i + 1] - firsts[i] == 1) places[byRow[firsts[i]]] = placed++;
    if (firsts[i + 1] - firsts[i] < 2) continue;
    for (const std::uint32_t k : schema.components[i]) {
      if (places[k] == kNoPlace && start.storedCells(k).front().row == i) places[k] = placed++;
    }
  }
  if (placed < columns) placeDependencyNames(schema, places, placed);
  // Attributes that no line names (lists built by other code) come last, in byte order.
  for (std::uint32_t& p : places) {
    if (p == kNoPlace) p = placed++;
  }
  return places;
}

}  // namespace

TableauLayout::TableauLayout(const ExplainedSchema& schema, const Tableau& start, ColumnOrder order,
                             Notation notation)
    : order_(order),
      notation_(notation),
      comma_(schema.components.size() > 9 || schema.attributes.size() > 9),
      filePlaces_(filePlaces(schema, start)) {
  const std::size_t columns = schema.attributes.size();
  columns_.resize(columns);
  for (std::uint32_t k = 0; k < columns; ++k) columns_[positionOf(k)] = k;
}

SymbolParts TableauLayout::parts(Symbol symbol, std::uint32_t column) const {
  SymbolParts parts;
  parts.letter = symbol == kDistinguishedSymbol ? 'a' : 'b';
  if (symbol != kDistinguishedSymbol) parts.numbers[parts.count++] = symbol;
  if (notation_ == Notation::kTextbook) {
    parts.numbers[parts.count++] = positionOf(column) + std::int64_t{1};
    parts.comma = comma_ && parts.count == 2;
  }
  return parts;
}

void appendSymbolParts(std::string& out, const SymbolParts& parts) {
  out.push_back(parts.letter);
  for (std::size_t i = 0; i < parts.count; ++i) {
    if (i > 0 && parts.comma) out.push_back(',');
    if (parts.numbers[i] < 0) out.push_back('-');
    appendNumber(
        out, static_cast<std::size_t>(parts.numbers[i] < 0 ? -parts.numbers[i] : parts.numbers[i]));
  }
}

void TableauLayout::appendSymbol(std::string& out, Symbol symbol, std::uint32_t column) const {
  if (notation_ == Notation::kRows) {
    ::appendSymbol(out, symbol);  // the hot path of long step lists
    return;
  }
  appendSymbolParts(out, parts(symbol, column));
}

std::string TableauLayout::symbolText(Symbol symbol, std::uint32_t column) const {
  std::string text;
  appendSymbol(text, symbol, column);
  return text;
}
