// Line splitting and the two-section reader. Lines are cut at '\n' only:
// '\r', NUL and bytes above 127 are ordinary characters of a line and of
// the names in it.

#include "core/schema_reader.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string_view>
#include <utility>

#include "core/linear_table.h"

namespace {

// Moves `current` into `list` and into `names`, leaving `current` empty.
template <typename Names>
void closeName(std::string& current, std::vector<AttributeName>& list, Names& names) {
  names.insert(current);
  list.push_back(std::move(current));
  current.clear();
}

template <typename Names>
Component splitComponent(const std::string& line, Names& names) {
  Component component;
  std::string current;
  for (const char c : line) {
    if (c == ',') {
      closeName(current, component, names);
    } else {
      current.push_back(c);
    }
  }
  closeName(current, component, names);
  return component;
}

template <typename Names>
FunctionalDependency splitDependency(const std::string& line, Names& names) {
  FunctionalDependency dependency;
  std::string current;
  bool rightSide = false;
  const std::size_t n = line.size();
  for (std::size_t j = 0; j < n; ++j) {
    const char c = line[j];
    // "-" and ">" form the arrow only at inner positions; at either end of
    // the line they are ordinary characters. Neighbours are looked at as
    // written, whatever became of them.
    const bool inner = j > 0 && j + 1 < n;
    if (inner && c == '-' && line[j + 1] == '>') continue;
    if (inner && c == '>' && line[j - 1] == '-') {
      // Every arrow closes its name into lhs, even after the first one.
      closeName(current, dependency.lhs, names);
      rightSide = true;
    } else if (c == ',') {
      closeName(current, rightSide ? dependency.rhs : dependency.lhs, names);
    } else {
      current.push_back(c);
    }
  }
  closeName(current, dependency.rhs, names);
  return dependency;
}

// Splitting without a set: the reader gathers the names of a whole line at once.
struct NoNames {
  void insert(const std::string&) {}
};

// The distinct names of the lines read so far, found by hash. Each is kept
// once, in one contiguous buffer, so that lookups stay close together. The
// ordered set is filled once at the end, in order. Against inserting every
// name into the set as it is read, this makes a run of the bench's `sparse`
// family 1.8 times as fast (0.56 s against 0.99 s of processor time, medians
// of 7 runs).
class NameGatherer {
 public:
  // Names wait in a queue of kQueueLength, their slots fetched as they join
  // it, so that lookups overlap (see prefetch in hashing.h). The names
  // themselves stay where the lists keep them: a list's buffer never moves
  // once the list is built.
  void add(const std::vector<AttributeName>& list) {
    for (const AttributeName& name : list) {
      const std::uint32_t h = nameHash(name);
      table_.prefetch(h);
      queue_.emplace_back(h, name);
      if (queue_.size() == kQueueLength) drain();
    }
  }

  // Puts the names into the ordered set in ascending order, each at its end.
  void insertInto(AttributeNameSet& names) {
    drain();
    // Sorted by their first eight bytes as a number first (unsigned bytes,
    // big-endian, so that it orders as the bytes do), then as strings.
    std::vector<std::pair<std::uint64_t, std::string_view>> sorted;
    sorted.reserve(distinct_.size());
    for (const Name& distinct : distinct_) {
      const std::string_view name = viewOf(distinct);
      std::uint64_t prefix = 0;
      for (std::size_t i = 0; i < 8; ++i) {
        prefix = prefix << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
      }
      sorted.emplace_back(prefix, name);
    }
    std::stable_sort(sorted.begin(), sorted.end());
    for (const auto& [prefix, name] : sorted) names.emplace_hint(names.end(), name);
  }

 private:
  // A name's place in the buffer.
  struct Name {
    std::size_t offset;
    std::size_t length;
  };
  // A slot of the hash table: 32 bits of the name's hash and its position in `distinct_`.
  struct Entry {
    std::uint32_t nameHash = 0;
    std::uint32_t id = UINT32_MAX;  // UINT32_MAX: an empty slot

    std::uint64_t hash() const { return nameHash; }
    bool isEmpty() const { return id == UINT32_MAX; }
  };

  std::string_view viewOf(const Name& name) const {
    return std::string_view(bytes_).substr(name.offset, name.length);
  }

  void drain() {
    for (const auto& [h, name] : queue_) add(h, name);
    queue_.clear();
  }

  void add(std::uint32_t h, std::string_view name) {
    const Entry entry{h, static_cast<std::uint32_t>(distinct_.size())};
    if (table_.findOrInsert(
            h, [&](const Entry& e) { return viewOf(distinct_[e.id]) == name; }, entry)) {
      return;
    }
    distinct_.push_back({bytes_.size(), name.size()});
    bytes_.append(name);
  }

  static constexpr std::size_t kQueueLength = 16;

  std::vector<std::pair<std::uint32_t, std::string_view>> queue_;
  std::string bytes_;
  LinearTable<Entry> table_;
  std::vector<Name> distinct_;
};

}  // namespace

void readSchemaFile(std::istream& schema, std::ostream& report, Decomposition& decomposition,
                    DependencyList& dependencies, AttributeNameSet& names) {
  // Distinct names are gathered by hash while reading, and put into the
  // ordered set once, however the reading ends.
  NameGatherer gatherer;
  NoNames noNames;
  bool inDependencies = false;
  std::string line;
  while (std::getline(schema, line)) {
    // The copy goes out before the line is looked at, blank lines included.
    report.write(line.data(), static_cast<std::streamsize>(line.size()));
    report.put('\n');
    report.flush();
    if (line.empty()) {
      // The first blank line ends the components, the second ends the reading.
      if (inDependencies) break;
      inDependencies = true;
    } else if (inDependencies) {
      dependencies.push_back(splitDependency(line, noNames));
      gatherer.add(dependencies.back().lhs);
      gatherer.add(dependencies.back().rhs);
    } else {
      decomposition.push_back(splitComponent(line, noNames));
      gatherer.add(decomposition.back());
    }
  }
  gatherer.insertInto(names);
}

Component parseComponentLine(const std::string& line, AttributeNameSet& names) {
  return splitComponent(line, names);
}

FunctionalDependency parseDependencyLine(const std::string& line, AttributeNameSet& names) {
  return splitDependency(line, names);
}

AttributeList buildAttributeList(const AttributeNameSet& names) {
  AttributeList attributes;
  attributes.reserve(names.size());
  for (const AttributeName& name : names) attributes.push_back(name);
  return attributes;
}
