// The chase's cell store and classes.

#include "core/cell_classes.h"

#include <algorithm>
#include <new>

// ---------------------------------------------------------------------------
// CellStore

Node CellStore::findSparse(std::uint32_t row, std::uint32_t column) const {
  const std::vector<std::pair<std::uint32_t, Node>>& sparse = columns_[column].sparse;
  if (sparse.size() <= kScannedCells) {
    for (const auto& [cellRow, node] : sparse) {
      if (cellRow == row) return node;
    }
    return kNoNode;
  }
  const std::uint64_t key = keyOf(row, column);
  const Entry* entry = table_.find(mixBits(key), [key](const Entry& e) { return e.key == key; });
  return entry == nullptr ? kNoNode : entry->node;
}

void CellStore::add(std::uint32_t row, std::uint32_t column, Node node) {
  Column& cells = columns_[column];
  ++cells.size;
  if (cells.lookup != nullptr) {
    cells.lookup[row] = node;
    if (cells.dense) return;
    columns_[column].sparse.emplace_back(row, node);
    if (isDenseSize(cells.size)) turnDense(column);
    return;
  }
  std::vector<std::pair<std::uint32_t, Node>>& sparse = columns_[column].sparse;
  sparse.emplace_back(row, node);
  if (sparse.size() == kScannedCells + 1) {
    for (const auto& [cellRow, cellNode] : sparse)
      table_.insert({keyOf(cellRow, column), cellNode});
  } else if (sparse.size() > kScannedCells + 1) {
    table_.insert({keyOf(row, column), node});
  }
  if (needsLookup(cells.size)) {
    addLookup(column);
    if (isDenseSize(cells.size)) turnDense(column);
  }
}

void CellStore::reserve(std::uint32_t column, std::size_t cells) {
  Column& held = columns_[column];
  if (held.dense) return;
  if (isDenseSize(cells)) {
    if (held.lookup == nullptr) addLookup(column);
    turnDense(column);
  } else if (columns_[column].sparse.empty()) {
    // Room for a few more than asked: the columns of a sparse schema get a
    // cell or two from merges, and a block of their own each.
    columns_[column].sparse.reserve(cells + 2);
  }
}

// The column's cells move from the shared table, or from the list alone, to
// a lookup array of their own; the list keeps their order while the column
// is sparse.
void CellStore::addLookup(std::uint32_t column) {
  lookupArrays_.emplace_back(rowCount_, kNoNode);
  Node* lookup = lookupArrays_.back().data();
  columns_[column].lookup = lookup;
  const std::vector<std::pair<std::uint32_t, Node>>& sparse = columns_[column].sparse;
  const bool inTable = sparse.size() > kScannedCells;
  // A table of this column's cells alone goes at once.
  if (inTable && table_.size() == sparse.size()) table_ = LinearTable<Entry>();
  for (const auto& [row, node] : sparse) {
    if (inTable && table_.size() > 0) eraseFromTable(row, column);
    lookup[row] = node;
  }
}

void CellStore::turnDense(std::uint32_t column) {
  columns_[column].dense = true;
  columns_[column].sparse = {};
}

void CellStore::eraseFromTable(std::uint32_t row, std::uint32_t column) {
  const std::uint64_t key = keyOf(row, column);
  table_.erase(table_.find(mixBits(key), [key](const Entry& e) { return e.key == key; }));
}

std::vector<std::pair<std::uint32_t, Node>> CellStore::cellsOf(std::uint32_t column) const {
  const Column& cells = columns_[column];
  if (!cells.dense) return columns_[column].sparse;
  std::vector<std::pair<std::uint32_t, Node>> result;
  result.reserve(cells.size);
  forEachCell(column, [&](std::uint32_t row, Node node) { result.emplace_back(row, node); });
  return result;
}

// ---------------------------------------------------------------------------
// CellClasses

Node CellClasses::add(std::uint32_t row, Symbol symbol) {
  // Nodes are numbered by 32-bit integers; more cells than that are more
  // memory than a run can have.
  if (label_.size() >= static_cast<std::size_t>(INT32_MAX)) throw std::bad_alloc();
  const Node node = static_cast<Node>(label_.size());
  parent_.push_back(-1);
  label_.push_back(symbol);
  row_.push_back(row);
  if (keepMembers_) next_.push_back(node);
  return node;
}

void CellClasses::join(Node survivor, Node absorbed) {
  parent_[survivor] += parent_[absorbed];  // both minus their sizes
  parent_[absorbed] = survivor;
  label_[survivor] = std::min(label_[survivor], label_[absorbed]);
  if (keepMembers_) std::swap(next_[survivor], next_[absorbed]);  // splices the two cycles
}
