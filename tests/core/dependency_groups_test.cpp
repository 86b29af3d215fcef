// Grouping the dependencies by lhs, and the stages: worked cases, then on
// random groups the two properties that make the staged chase sound, checked
// against reachability found the plain way.

#include "core/dependency_groups.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Sides by columns as the chase takes them: "0 1>2" is lhs {0, 1}, rhs {2}.
DependencySides sidesFromText(const std::vector<std::string>& dependencies) {
  // The text becomes one flat list of columns plus sizes that alternate lhs, rhs: "0 1>2" followed
  // by "3>1" gives columns 0 1 2 3 1 and sizes 2 1 1 1.
  std::vector<std::uint32_t> columns;
  std::vector<std::size_t> sizes;
  for (const std::string& text : dependencies) {
    std::size_t count = 0;
    for (const char c : text) {
      if (c == '>') {
        sizes.push_back(count);
        count = 0;
      } else if (c != ' ') {
        // One character is one column, so these texts can name columns 0 to 9 only.
        columns.push_back(static_cast<std::uint32_t>(c - '0'));
        ++count;
      }
    }
    // The rhs has no closing mark, so its count is pushed at the end of the text; each text
    // holding one '>' thus adds exactly two sizes, a 0 for an empty lhs included.
    sizes.push_back(count);
  }
  return sidesOf(std::move(columns), sizes);
}

// "lhs>rhs:position" per group, the rhs columns each with the position that names it first.
std::string dumpOf(const DependencyGroups& groups) {
  std::string text;
  for (const DependencyGroup& group : groups.groups) {
    if (!text.empty()) text += " | ";
    for (const std::uint32_t c : group.lhs) text += std::to_string(c);
    text += '>';
    for (const RhsColumn& rhs : group.rhs) {
      text += std::to_string(rhs.column);
      text += ':';
      text += std::to_string(rhs.position);
      text += ' ';
    }
    // Takes off the blank after the last rhs column. This relies on each group having an rhs
    // column: with none, the '>' would go instead.
    text.pop_back();
  }
  return text;
}

// Groups of each stage joined by " ", stages by " / ".
std::string dumpOf(const ChaseStages& stages) {
  std::string text;
  for (std::size_t s = 0; s < stages.size(); ++s) {
    if (s > 0) text += " / ";
    for (std::size_t i = 0; i < stages[s].size(); ++i) {
      if (i > 0) text += ' ';
      text += std::to_string(stages[s][i]);
    }
  }
  return text;
}

// In the first case both texts have the lhs {0, 1}. Column 2 is named at positions 0 and 1 and
// keeps 0, column 3 comes from position 1, hence "01>2:0 3:1". Positions count the input
// dependencies, dropped ones included: "0>0" vanishes, yet "1>2" after it still shows position 1.
TEST(GroupsOf, JoinsOneLhsAndDropsWhatChangesNothing) {
  static const struct {
    const char* comment;
    std::vector<std::string> dependencies;
    const char* groups;
  } cases[] = {
      {"one lhs in two orders, rhs in one group", {"0 1>2", "1 0>3 2"}, "01>2:0 3:1"},
      {"rhs columns of the lhs left out", {"0>0 1"}, "0>1:0"},
      {"a group that changes nothing is dropped", {"0>0", "1>2"}, "1>2:1"},
      {"empty lhs", {">1", ">0"}, ">0:1 1:0"},
      {"first dependency of a column's rhs", {"0>1", "2>1", "0>1 2"}, "0>1:0 2:2 | 2>1:1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dumpOf(groupsOf(sidesFromText(c.dependencies), 4)), c.groups) << c.comment;
  }
}

// Expected stages name groups by index. In the first case group 2 writes column 1, the lhs of
// group 1, which writes column 2, the lhs of group 0: so "2 / 1 / 0".
TEST(ChaseStages, PutEachGroupAfterTheGroupsThatFeedIt) {
  static const struct {
    const char* comment;
    std::vector<std::string> dependencies;  // one group each
    const char* stages;
  } cases[] = {
      {"a chain in reverse list order", {"2>3", "1>2", "0>1"}, "2 / 1 / 0"},
      {"a cycle is one stage", {"0>1", "1>2", "2>0", "3>0"}, "3 / 0 1 2"},
      {"feeding through a multi-column lhs", {"0 1>2", "3>1"}, "1 / 0"},
      {"nothing feeds: list order", {"0>1", "2>3"}, "0 / 1"},
      {"two cycles joined by one group", {"0>1", "1>0", "1 4>2", "2>3", "3>2"}, "0 1 / 2 / 3 4"},
  };
  for (const auto& c : cases) {
    const DependencyGroups groups = groupsOf(sidesFromText(c.dependencies), 5);
    // Had groupsOf merged or dropped a dependency, the indices in the expected text would mean
    // other groups, so the test stops here.
    ASSERT_EQ(groups.groups.size(), c.dependencies.size()) << c.comment;
    EXPECT_EQ(dumpOf(chaseStages(groups.groups, 5)), c.stages) << c.comment;
  }
}

// feeds[g][h]: group g reaches group h through rhs columns in lhs, in one or
// more steps; by Warshall's closure, the plain way.
std::vector<std::vector<bool>> reachability(const DependencyGroups& groups) {
  const std::size_t n = groups.groups.size();
  std::vector<std::vector<bool>> feeds(n, std::vector<bool>(n, false));
  for (std::size_t g = 0; g < n; ++g) {
    for (std::size_t h = 0; h < n; ++h) {
      for (const RhsColumn& rhs : groups.groups[g].rhs) {
        for (const std::uint32_t c : groups.groups[h].lhs) {
          // One shared column is enough for g to feed h, even where the lhs of h has more columns.
          feeds[g][h] = feeds[g][h] || rhs.column == c;
        }
      }
    }
  }
  // The middle group k has to be the outer loop: after round k, feeds covers every path whose
  // inner groups are numbered at most k, and the next round builds on that. A group on a cycle
  // ends up reaching itself.
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t g = 0; g < n; ++g) {
      for (std::size_t h = 0; h < n; ++h) {
        feeds[g][h] = feeds[g][h] || (feeds[g][k] && feeds[k][h]);
      }
    }
  }
  return feeds;
}

TEST(ChaseStages, AreTheStronglyConnectedPartsInAnOrderOfFeeding) {
  // The fixed seed makes a failing trial repeatable with the same standard library; the
  // distribution's results may differ between libraries.
  std::mt19937 random(17);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int trial = 0; trial < 2000; ++trial) {
    const int columns = pick(1, 8);
    std::vector<std::string> dependencies;
    for (int d = pick(1, 10); d > 0; --d) {
      std::string text;
      // An lhs may come out empty or repeat a column, and the rhs may overlap it, so groupsOf has
      // cases to merge and drop.
      for (int j = pick(0, 3); j > 0; --j)
        text.push_back(static_cast<char>('0' + pick(0, columns - 1)));
      text.push_back('>');
      for (int j = pick(1, 2); j > 0; --j)
        text.push_back(static_cast<char>('0' + pick(0, columns - 1)));
      dependencies.push_back(text);
    }
    const DependencyGroups groups = groupsOf(sidesFromText(dependencies), columns);
    const std::size_t n = groups.groups.size();
    const std::vector<std::vector<bool>> feeds = reachability(groups);
    const ChaseStages stages = chaseStages(groups.groups, columns);
    // n stands for "no stage yet", which lets the loops below catch both a group listed twice and
    // one left out.
    std::vector<std::size_t> stageOf(n, n);
    for (std::size_t s = 0; s < stages.size(); ++s) {
      for (const std::uint32_t g : stages[s]) {
        ASSERT_EQ(stageOf[g], n) << "group " << g << " in two stages";
        stageOf[g] = s;
      }
    }
    for (std::size_t g = 0; g < n; ++g) {
      ASSERT_LT(stageOf[g], n) << "group " << g << " in no stage";
      for (std::size_t h = 0; h < n; ++h) {
        if (g == h) continue;
        // Checked in both directions: groups that reach each other must share a stage, and groups
        // that don't must be apart.
        const bool together = feeds[g][h] && feeds[h][g];
        ASSERT_EQ(stageOf[g] == stageOf[h], together)
            << "trial " << trial << " groups " << g << ", " << h;
        // Equality is allowed for groups on a common cycle; where only g reaches h, the check
        // above has already ruled it out, so g comes strictly earlier.
        if (feeds[g][h]) {
          ASSERT_LE(stageOf[g], stageOf[h]) << "trial " << trial;
        }
      }
    }
  }
}

}  // namespace
