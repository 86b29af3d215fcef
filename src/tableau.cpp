// Tableau storage, its construction from a decomposition and the reading
// of the answer off a chased tableau.

#include "tableau.h"

#include "chase.h"

Tableau::Tableau(std::size_t rows, std::size_t columns)
    : rowCount_(rows), columnCount_(columns), cells_(rows * columns) {
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t k = 0; k < columns; ++k) cells_[i * columns + k] = rowSymbol(i);
  }
}

Tableau::Tableau(std::size_t columns, const std::vector<std::vector<Symbol>>& rows)
    : rowCount_(rows.size()), columnCount_(columns) {
  cells_.reserve(rows.size() * columns);
  for (const std::vector<Symbol>& row : rows) {
    cells_.insert(cells_.end(), row.begin(), row.end());
  }
}

Symbol Tableau::cell(std::size_t row, std::size_t column) const {
  return cells_[row * columnCount_ + column];
}

void Tableau::setCell(std::size_t row, std::size_t column, Symbol symbol) {
  cells_[row * columnCount_ + column] = symbol;
}

std::string Tableau::dump() const {
  std::string text;
  for (std::size_t i = 0; i < rowCount_; ++i) {
    if (i > 0) text += " / ";
    for (std::size_t k = 0; k < columnCount_; ++k) {
      if (k > 0) text += ' ';
      text += std::to_string(cell(i, k));
    }
  }
  return text;
}

std::ptrdiff_t findAttributeIndex(const AttributeList& attributes, const AttributeName& name) {
  for (std::size_t k = 0; k < attributes.size(); ++k) {
    if (attributes[k] == name) return static_cast<std::ptrdiff_t>(k);
  }
  return static_cast<std::ptrdiff_t>(attributes.size());
}

Tableau buildInitialTableau(const Decomposition& decomposition, const AttributeList& attributes) {
  Tableau tableau(decomposition.size(), attributes.size());
  for (std::size_t i = 0; i < decomposition.size(); ++i) {
    for (std::size_t k = 0; k < attributes.size(); ++k) {
      for (const AttributeName& name : decomposition[i]) {
        if (name == attributes[k]) {
          tableau.setCell(i, k, kDistinguishedSymbol);
          break;
        }
      }
    }
  }
  return tableau;
}

bool hasDistinguishedRow(const Tableau& tableau) {
  for (std::size_t i = 0; i < tableau.rowCount(); ++i) {
    bool allDistinguished = true;
    for (std::size_t k = 0; k < tableau.columnCount() && allDistinguished; ++k) {
      allDistinguished = tableau.cell(i, k) == kDistinguishedSymbol;
    }
    if (allDistinguished) return true;
  }
  return false;
}

bool isLosslessJoin(const AttributeList& attributes, const DependencyList& dependencies,
                    const Decomposition& decomposition) {
  Tableau tableau = buildInitialTableau(decomposition, attributes);
  chaseToFixpoint(tableau, dependencies, attributes);
  return hasDistinguishedRow(tableau);
}
