// The walks of a stage that feeds itself.

#include "core/stage_walks.h"

StageWalks::StageWalks(const std::vector<DependencyGroup>& groups, std::size_t columns)
    : groups_(groups),
      watchAt_(columns, kNone),
      state_(groups.size(), kUnwalked),
      walks_(groups.size(), 0) {}

void StageWalks::begin(std::span<const std::uint32_t> stage) {
  for (const std::uint32_t g : stage) {
    if (groups_[g].lhs.size() < 2) continue;
    stage_.push_back(g);
    for (const std::uint32_t c : groups_[g].lhs) {
      if (watchAt_[c] == kNone) {
        watchAt_[c] = static_cast<std::uint32_t>(readers_.size());
        readers_.emplace_back();
        watched_.push_back(c);
      }
      readers_[watchAt_[c]].push_back(g);
    }
  }
}

void StageWalks::end() {
  for (const std::uint32_t c : watched_) watchAt_[c] = kNone;
  for (const std::uint32_t g : stage_) state_[g] = kUnwalked;
  readers_ = {};
  watched_ = {};
  due_ = {};
  stage_.clear();
}

void StageWalks::walking(std::uint32_t group) {
  state_[group] = kWalked;
  ++walks_[group];
}

void StageWalks::changed(std::uint32_t column) {
  for (const std::uint32_t g : readers_[watchAt_[column]]) {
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
