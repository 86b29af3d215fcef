// The walks of a stage that feeds itself.

#include "core/stage_walks.h"

#include <cstddef>
#include <vector>

// Keeps track of which groups are owed a walk, through an index from each watched column to the
// groups that read it. begin() builds the index, walking() marks a group walked, changed() queues
// walked readers as due and nextDue() hands them out. end() must run before the next begin(),
// which appends to the same arrays; the walk counts outlive it.
StageWalks::StageWalks(const std::vector<DependencyGroup>& groups, std::size_t columns)
    : groups_(groups),
      watchAt_(columns, kNone),
      state_(groups.size(), kUnwalked),
      walks_(groups.size(), 0) {}

void StageWalks::begin(std::span<const std::uint32_t> stage) {
  // Each watched column's count of readers, then their places: one block
  // for all of them however many columns a stage reads.
  readerStart_.push_back(0);
  for (const std::uint32_t g : stage) {
    if (groups_[g].lhs.size() < 2) continue;
    stage_.push_back(g);
    for (const std::uint32_t c : groups_[g].lhs) {
      if (watchAt_[c] == kNone) {
        watchAt_[c] = static_cast<std::uint32_t>(watched_.size());
        watched_.push_back(c);
        readerStart_.push_back(0);
      }
      // Counted one place up, so that the running sum below leaves each column's start at its own
      // place: lhs sets {3, 5} and {5, 7} count 1, 2, 1 and give 0, 1, 3, 4.
      ++readerStart_[watchAt_[c] + 1];
    }
  }
  for (std::size_t w = 1; w < readerStart_.size(); ++w) readerStart_[w] += readerStart_[w - 1];
  readers_.resize(readerStart_.back());
  std::vector<std::size_t> next(readerStart_.begin(), readerStart_.end() - 1);
  for (const std::uint32_t g : stage_) {
    for (const std::uint32_t c : groups_[g].lhs) readers_[next[watchAt_[c]]++] = g;
  }
}

void StageWalks::end() {
  for (const std::uint32_t c : watched_) watchAt_[c] = kNone;
  for (const std::uint32_t g : stage_) state_[g] = kUnwalked;
  readers_ = {};
  readerStart_ = {};
  watched_ = {};
  due_ = {};
  stage_.clear();
}

void StageWalks::walking(std::uint32_t group) {
  state_[group] = kWalked;
  ++walks_[group];
}

void StageWalks::changed(std::uint32_t column) {
  const std::uint32_t w = watchAt_[column];
  for (std::size_t i = readerStart_[w]; i < readerStart_[w + 1]; ++i) {
    const std::uint32_t g = readers_[i];
    // Only a walked group is queued, so one that is already due is not queued again.
    if (state_[g] != kWalked) continue;
    state_[g] = kDue;
    due_.push_back(g);
  }
}

std::uint32_t StageWalks::nextDue() {
  if (due_.empty()) return kNoGroup;
  const std::uint32_t g = due_.back();
  due_.pop_back();
  return g;
}
