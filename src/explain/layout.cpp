// The file order is found in one walk over the names as read, which ends as
// soon as every column has its place.

#include "explain/layout.h"

#include <string_view>

#include "explain/display.h"

namespace {

constexpr std::uint32_t kNoPlace = UINT32_MAX;

// Each column's place in the order in which the file first names its attribute. The names
// are looked up in batches, whose lookups overlap, as buildInitialTableau looks them up.
std::vector<std::uint32_t> filePlaces(const ExplainedSchema& schema, const NameIndex& index) {
  constexpr std::size_t kBatch = 4096;
  const std::size_t columns = schema.attributes.size();
  std::vector<std::uint32_t> places(columns, kNoPlace);
  std::uint32_t placed = 0;
  std::vector<std::string_view> batch;
  const auto placeBatch = [&] {
    for (const std::size_t column : index.firstOfEach(batch)) {
      if (column < columns && places[column] == kNoPlace) places[column] = placed++;
    }
    batch.clear();
    return placed == columns;
  };
  const auto add = [&](const std::vector<AttributeName>& names) {
    for (const AttributeName& name : names) {
      batch.push_back(name);
      if (batch.size() == kBatch && placeBatch()) return true;
    }
    return false;
  };
  for (const Component& component : schema.decomposition) {
    if (add(component)) return places;
  }
  for (const FunctionalDependency& dependency : schema.dependencies) {
    if (add(dependency.lhs) || add(dependency.rhs)) return places;
  }
  placeBatch();
  // Attributes that no line names (lists built by other code) come last, in byte order.
  for (std::uint32_t& p : places) {
    if (p == kNoPlace) p = placed++;
  }
  return places;
}

}  // namespace

TableauLayout::TableauLayout(const ExplainedSchema& schema, const NameIndex& index,
                             ColumnOrder order, Notation notation)
    : order_(order),
      notation_(notation),
      comma_(schema.decomposition.size() > 9 || schema.attributes.size() > 9),
      filePlaces_(filePlaces(schema, index)) {
  const std::size_t columns = schema.attributes.size();
  columns_.resize(columns);
  positions_.resize(columns);
  for (std::uint32_t k = 0; k < columns; ++k) {
    positions_[k] = order == ColumnOrder::kFile ? filePlaces_[k] : k;
    columns_[positions_[k]] = k;
  }
}

SymbolParts TableauLayout::parts(Symbol symbol, std::uint32_t column) const {
  SymbolParts parts;
  parts.letter = symbol == kDistinguishedSymbol ? 'a' : 'b';
  if (symbol != kDistinguishedSymbol) parts.numbers[parts.count++] = symbol;
  if (notation_ == Notation::kTextbook) {
    parts.numbers[parts.count++] = positions_[column] + std::int64_t{1};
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
