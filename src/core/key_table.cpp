// The KeyTable: rows under their lhs keys, for the groups of one stage.

#include "core/key_table.h"

#include <algorithm>
#include <new>

KeyTable::KeyTable(const CellStore& cells, CellClasses& classes,
                   const std::vector<DependencyGroup>& groups, std::vector<Agreement>& worklist,
                   std::size_t rows, std::size_t columns)
    : cells_(cells),
      classes_(classes),
      groups_(groups),
      worklist_(worklist),
      rowCount_(rows),
      heldAt_(columns, kNotHeld) {}

void KeyTable::takeUp(std::uint32_t group) {
  const std::span<const std::uint32_t> lhs = groups_[group].lhs;
  if (lhs.size() < 2) return;
  for (const std::uint32_t c : lhs) {
    if (heldAt_[c] == kNotHeld) {
      heldAt_[c] = static_cast<std::uint32_t>(held_.size());
      held_.push_back({c, {}});
      if (rowsIndexed_) noteCellsOf(c);
    }
    held_[heldAt_[c]].groups.push_back(group);
    const std::uint32_t partner = c == lhs[0] ? lhs[1] : lhs[0];
    pairs_.emplace_back(std::uint64_t{c} << 32 | partner, group);
    pairsSorted_ = false;
    if (!rowsIndexed_ && held_[heldAt_[c]].groups.size() > kManyGroupsOnAColumn) indexRows();
  }
}

// From now on each row keeps the held columns of its cells: those so far,
// column by column, and the later ones as they are noted.
void KeyTable::indexRows() {
  rowsIndexed_ = true;
  heldColumnsOfRow_.resize(rowCount_);
  std::vector<std::uint32_t> columns;
  for (const HeldColumn& column : held_) columns.push_back(column.column);
  std::sort(columns.begin(), columns.end());
  for (const std::uint32_t c : columns) noteCellsOf(c);
}

void KeyTable::noteCellsOf(std::uint32_t column) {
  for (const auto& [row, node] : cells_.cellsOf(column)) heldColumnsOfRow_[row].push_back(column);
}

void KeyTable::endStage() {
  if (held_.empty()) return;  // nothing was taken up
  for (const HeldColumn& column : held_) heldAt_[column.column] = kNotHeld;
  held_ = {};
  pairs_ = {};
  pairsSorted_ = true;
  heldColumnsOfRow_ = {};
  rowsIndexed_ = false;
  table_ = {};
  registrations_ = {};
  uses_ = {};
  firstUse_ = {};
  takenOut_.clear();
}

std::uint32_t KeyTable::sparsestColumn(std::uint32_t group) const {
  const std::span<const std::uint32_t> lhs = groups_[group].lhs;
  return *std::min_element(lhs.begin(), lhs.end(), [&](std::uint32_t a, std::uint32_t b) {
    return cells_.count(a) < cells_.count(b);
  });
}

void KeyTable::noteCell(std::uint32_t row, std::uint32_t column) {
  if (rowsIndexed_) heldColumnsOfRow_[row].push_back(column);
}

// The roots of the row's lhs cells into `key_` and the cells into
// `keyNodes_`, or false when one of the cells is not materialized.
bool KeyTable::keyOf(std::uint32_t row, std::uint32_t group) {
  key_.clear();
  keyNodes_.clear();
  for (const std::uint32_t c : groups_[group].lhs) {
    const Node node = cells_.find(row, c);
    if (node == kNoNode) return false;
    keyNodes_.push_back(node);
    key_.push_back(classes_.find(node));
  }
  return true;
}

// The same into `otherKey_`, for the row of an entry being compared.
bool KeyTable::otherKeyOf(std::uint32_t row, std::uint32_t group) {
  otherKey_.clear();
  for (const std::uint32_t c : groups_[group].lhs) {
    const Node node = cells_.find(row, c);
    if (node == kNoNode) return false;
    otherKey_.push_back(classes_.find(node));
  }
  return true;
}

std::uint64_t KeyTable::hashOfKey(std::uint32_t group) const {
  std::uint64_t h = mixBits(group);
  for (const Node root : key_) h = mixBits(h ^ static_cast<std::uint32_t>(root));
  return h;
}

// Adds an entry for the row under `key_`, or finds the entry that has that
// key and pairs the two rows.
KeyTable::Outcome KeyTable::insertOrPair(std::uint32_t row, std::uint32_t group,
                                         std::uint64_t hash) {
  const Entry entry{hash, group, row, {key_[0], key_[1]}};
  bool own = false;
  const Entry* match = table_.findOrInsert(
      hash,
      [&](const Entry& other) {
        if (other.group != group) return false;
        // The row's own entry, from a merge that completed its lhs cells
        // before the group's walk reached it: the predicate notes that in
        // `own`, and accepting the entry ends the search.
        if (other.row == row) return own = true;
        if (other.roots[0] != entry.roots[0] || other.roots[1] != entry.roots[1]) return false;
        return key_.size() == 2 || (otherKeyOf(other.row, group) && otherKey_ == key_);
      },
      entry);
  if (match == nullptr) return Outcome::kEntered;
  if (own) return Outcome::kAlreadyEntered;
  worklist_.push_back({row, match->row, group});
  return Outcome::kPaired;
}

void KeyTable::addRegistration(std::uint32_t row, std::uint32_t group, std::uint64_t hash) {
  // Registrations and uses are numbered by 32-bit integers, like nodes.
  if (uses_.size() + keyNodes_.size() >= kNoUse) throw std::bad_alloc();
  const auto registration = static_cast<std::uint32_t>(registrations_.size());
  registrations_.push_back({hash, group, row, true});
  if (firstUse_.size() < classes_.count()) firstUse_.resize(classes_.count(), kNoUse);
  for (const Node node : keyNodes_) {
    uses_.push_back({registration, firstUse_[node]});
    firstUse_[node] = static_cast<std::uint32_t>(uses_.size() - 1);
  }
}

void KeyTable::enter(std::uint32_t row, std::uint32_t group) {
  if (!keyOf(row, group)) return;
  const std::uint64_t hash = hashOfKey(group);
  if (insertOrPair(row, group, hash) == Outcome::kEntered) addRegistration(row, group, hash);
}

// The groups to try are those whose lhs holds `column`. When there are many
// and the row has cells in few held columns, only the groups listed under
// (column, one of those columns) can have all their lhs cells: each group is
// listed under its least other lhs column, so none is tried twice.
void KeyTable::enterNewCell(std::uint32_t row, std::uint32_t column) {
  const std::vector<std::uint32_t>& groups = holding(column);
  if (!rowsIndexed_ || groups.size() <= heldColumnsOfRow_[row].size()) {
    for (const std::uint32_t g : groups) enter(row, g);
    return;
  }
  if (!pairsSorted_) {
    std::sort(pairs_.begin(), pairs_.end());
    pairsSorted_ = true;
  }
  const auto byKey = [](const std::pair<std::uint64_t, std::uint32_t>& listed, std::uint64_t key) {
    return listed.first < key;
  };
  for (const std::uint32_t other : heldColumnsOfRow_[row]) {
    if (other == column) continue;
    const std::uint64_t key = std::uint64_t{column} << 32 | other;
    for (auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, byKey);
         it != pairs_.end() && it->first == key; ++it) {
      enter(row, it->second);
    }
  }
}

void KeyTable::takeOut(Node root) {
  if (firstUse_.size() < classes_.count()) firstUse_.resize(classes_.count(), kNoUse);
  Node member = root;
  do {
    std::uint32_t* link = &firstUse_[member];
    while (*link != kNoUse) {
      Use& use = uses_[*link];
      const Registration& registration = registrations_[use.registration];
      if (!registration.live) {
        *link = use.next;  // drops the use of a dead registration
        continue;
      }
      Entry* entry = table_.find(registration.keyHash, [&](const Entry& e) {
        return e.group == registration.group && e.row == registration.row;
      });
      if (entry != nullptr) table_.erase(entry);
      takenOut_.push_back(use.registration);
      link = &use.next;
    }
    member = classes_.nextMember(member);
  } while (member != root);
}

void KeyTable::putBack() {
  for (const std::uint32_t r : takenOut_) {
    const std::uint32_t row = registrations_[r].row;
    const std::uint32_t group = registrations_[r].group;
    keyOf(row, group);  // true: cells are never taken away
    const std::uint64_t hash = hashOfKey(group);
    if (insertOrPair(row, group, hash) == Outcome::kEntered) {
      registrations_[r].keyHash = hash;
    } else {
      registrations_[r].live = false;
    }
  }
  takenOut_.clear();
}
