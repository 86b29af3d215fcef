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

void CellStore::addToSparse(std::uint32_t row, std::uint32_t column, Node node) {
  Column& cells = columns_[column];
  ++cells.size;
  std::vector<std::pair<std::uint32_t, Node>>& sparse = cells.sparse;
  sparse.emplace_back(row, node);
  if (cells.lookup != nullptr) {
    cells.lookup[row] = node;
    if (isDenseSize(cells.size)) turnDense(column);
    return;
  }
  // The cells before this one are in the table from kScannedCells + 1 on.
  if (needsLookup(cells.size, node)) {
    addLookup(column, sparse.size() > kScannedCells + 1 ? sparse.size() - 1 : 0);
    if (isDenseSize(cells.size) || cells.orderFree) turnDense(column);
  } else if (sparse.size() == kScannedCells + 1) {
    for (const auto& [cellRow, cellNode] : sparse)
      table_.insert({keyOf(cellRow, column), cellNode});
  } else if (sparse.size() > kScannedCells + 1) {
    table_.insert({keyOf(row, column), node});
  }
}

void CellStore::reserve(std::uint32_t column, std::size_t cells) {
  Column& held = columns_[column];
  if (held.dense) return;
  if (isDenseSize(cells)) {
    const std::size_t listed = held.sparse.size();
    if (held.lookup == nullptr) addLookup(column, listed > kScannedCells ? listed : 0);
    turnDense(column);
  } else if (columns_[column].sparse.empty()) {
    // Room for a few more than asked: the columns of a sparse schema get a
    // cell or two from merges, and a block of their own each.
    columns_[column].sparse.reserve(cells + 2);
  }
}

void CellStore::freeOrder(std::uint32_t column) {
  Column& cells = columns_[column];
  cells.orderFree = true;
  if (cells.lookup != nullptr && !cells.dense) turnDense(column);
}

// The column's cells move to a lookup array of their own, the first
// `inTable` of its list from the shared table too; the list keeps their order
// while the column is sparse.
void CellStore::addLookup(std::uint32_t column, std::size_t inTable) {
  Node* lookup = newLookupArray();
  columns_[column].lookup = lookup;
  const std::vector<std::pair<std::uint32_t, Node>>& sparse = columns_[column].sparse;
  // A table of this column's cells alone goes at once.
  if (inTable > 0 && table_.size() == inTable) {
    table_ = LinearTable<Entry>();
    inTable = 0;
  }
  for (std::size_t i = 0; i < sparse.size(); ++i) {
    if (i < inTable) eraseFromTable(sparse[i].first, column);
    lookup[sparse[i].first] = sparse[i].second;
  }
}

// An array of rowCount_ nodes, all kNoNode, at the end of the last block, or
// of a new one where it has no room; a block never grows, so arrays never move.
Node* CellStore::newLookupArray() {
  if (lookupBlocks_.empty() ||
      lookupBlocks_.back().capacity - lookupBlocks_.back().used < rowCount_) {
    // Whole arrays only: a huge page past the last array would be taken for nothing.
    const std::size_t most = kLookupBlockMost / sizeof(Node);
    const std::size_t nodes =
        std::max(kLookupBlockLeast / sizeof(Node), std::min(lookupNodes_, most));
    addLookupBlock(std::max<std::size_t>(1, nodes / rowCount_) * rowCount_);
  }
  LookupBlock& block = lookupBlocks_.back();
  Node* const lookup = block.nodes + block.used;
  std::fill_n(lookup, rowCount_, kNoNode);
  block.used += rowCount_;
  lookupNodes_ += rowCount_;
  return lookup;
}

// A block of huge pages, where the system has them, is taken a huge page
// larger than asked, so that its nodes start at a huge page's boundary:
// otherwise a block of a few huge pages would hold whole ones only in part.
void CellStore::addLookupBlock(std::size_t nodes) {
  if (nodes > SIZE_MAX / sizeof(Node) - kHugePageBytes) throw std::bad_alloc();
  const std::size_t bytes = nodes * sizeof(Node);
  const std::size_t alignment = kHugePageBytes > 0 && bytes >= kHugePageBytes ? kHugePageBytes : 0;
  LookupBlock block;
  block.memory.reset(std::malloc(bytes + alignment));
  if (block.memory == nullptr) throw std::bad_alloc();
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block.memory.get());
  if (alignment > 0) {
    at = (at + alignment - 1) & ~(alignment - 1);
    adviseHugePages(reinterpret_cast<void*>(at), bytes);
  }
  block.nodes = reinterpret_cast<Node*>(at);
  block.capacity = nodes;
  lookupBlocks_.push_back(std::move(block));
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

void CellClasses::tooManyNodes() { throw std::bad_alloc(); }
