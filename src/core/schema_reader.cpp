// Line splitting and the two-section reader. Lines are cut at '\n' only:
// '\r', NUL and bytes above 127 are ordinary characters of a line and of
// the names in it.

#include "core/schema_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <istream>
#include <new>
#include <ostream>
#include <string_view>
#include <utility>

#include "core/linear_table.h"

namespace {

// Calls `close(name)` for each name of a component line, in line order: the
// pieces between commas.
template <typename Close>
void forEachComponentName(std::string_view line, Close close) {
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      close(line.substr(start));
      return;
    }
    close(line.substr(start, comma - start));
    start = comma + 1;
  }
}

// Calls `close(name, inRhs)` for each name of a dependency line, in line
// order. "-" then ">" form the arrow only at inner positions; at either end
// of the line they are ordinary characters, and neighbours are looked at as
// written, whatever became of them. So a name is the bytes between two
// separators, but for the arrow's "-" (dropped wherever it is followed by
// ">", unless it is the line's first byte) and at the very end, where "->"
// keeps only its ">": that one name is built in `current`.
template <typename Close>
void forEachDependencyName(std::string_view line, std::string& current, Close close) {
  const std::size_t n = line.size();
  bool rightSide = false;
  std::size_t start = 0;  // where the name being read began
  for (std::size_t j = 0; j < n; ++j) {
    if (line[j] == ',') {
      close(line.substr(start, j - start), rightSide);
      start = j + 1;
    } else if (line[j] == '>' && j > 0 && j + 1 < n && line[j - 1] == '-') {
      // Every arrow closes its name into lhs, even after the first one.
      const std::size_t end = j - 1 > 0 ? j - 1 : j;
      close(line.substr(start, end - start), false);
      start = j + 1;
      rightSide = true;
    }
  }
  if (n >= 3 && line[n - 2] == '-' && line[n - 1] == '>') {
    current.assign(line.substr(start, n - 2 - start));
    current.push_back('>');
    close(std::string_view(current), true);
    return;
  }
  close(line.substr(start), true);
}

template <typename Names>
Component splitComponent(const std::string& line, Names& names) {
  Component component;
  forEachComponentName(line,
                       [&](std::string_view name) { names.insert(component.emplace_back(name)); });
  return component;
}

template <typename Names>
FunctionalDependency splitDependency(const std::string& line, Names& names) {
  FunctionalDependency dependency;
  std::string current;
  forEachDependencyName(line, current, [&](std::string_view name, bool inRhs) {
    names.insert((inRhs ? dependency.rhs : dependency.lhs).emplace_back(name));
  });
  return dependency;
}

// The first eight bytes of a name as a big-endian number, unsigned, the
// missing ones 0: names in this order are in byte order, but for ties.
std::uint64_t bytePrefix(std::string_view name) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    prefix = prefix << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return prefix;
}

// Splitting without a set: the reader gathers the names of a whole line at once.
struct NoNames {
  void insert(const std::string&) const {}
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
      sorted.emplace_back(bytePrefix(name), name);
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

namespace {

// Numbers the names of the lines read, by hash: a name met again gets the
// number it got the first time, a new one the next number. Names wait in a
// queue of kQueueLength, their slots fetched as they join it (see prefetch
// in hashing.h), with their bytes in the queue's own buffer, as the line
// they came from is gone by the time they are looked up; each knows the
// list item that gets its number. The lists are complete once drained.
class NameNumbering {
 public:
  explicit NameNumbering(NumberedSchema& schema) : schema_(schema) {}

  /// Queues `name`, whose number goes into `items[at]`.
  void add(std::string_view name, LargeArray<std::uint32_t>& items, std::size_t at) {
    const std::uint64_t key = keyOf(name);
    table_.prefetch(mixBits(key));
    queue_.push_back({key, bytes_.size(), name.size(), &items, at});
    bytes_.append(name);
  }
  /// Numbers what waits once the queue is long enough.
  void drainWhenFull() {
    if (queue_.size() >= kQueueLength) drain();
  }
  void drain() {
    for (const Waiting& w : queue_) (*w.items)[w.at] = numberOf(w.key, viewOf(w));
    queue_.clear();
    bytes_.clear();
  }

 private:
  // A slot keeps a short name whole in its key (see keyOf), so that a
  // lookup of one compares it without fetching the name's end and bytes from
  // the schema: two misses of the cache per name read, most of the lookups'
  // time on `sparse`, whose names are all short. Twelve bytes, the key in
  // two halves: the table is half again as large as with an 8-byte slot,
  // not twice.
  struct Entry {
    std::uint32_t keyLow = 0;
    std::uint32_t keyHigh = 0;
    std::uint32_t number = UINT32_MAX;  // UINT32_MAX: an empty slot

    std::uint64_t key() const { return std::uint64_t{keyHigh} << 32 | keyLow; }
    std::uint64_t hash() const { return mixBits(key()); }
    bool isEmpty() const { return number == UINT32_MAX; }
  };
  // A name of at most seven bytes: its length in the low byte and its bytes,
  // the missing ones 0, above it, so that two such names are equal exactly
  // when their keys are. A longer one: 255 in the low byte and its hash
  // above it.
  static constexpr std::size_t kShortName = 7;
  static std::uint64_t keyOf(std::string_view name) {
    if (name.size() > kShortName) return std::uint64_t{nameHash(name)} << 8 | 0xFF;
    std::uint64_t key = name.size();
    for (std::size_t i = 0; i < name.size(); ++i) {
      key |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * (i + 1));
    }
    return key;
  }
  struct Waiting {
    std::uint64_t key;   // keyOf the name
    std::size_t offset;  // in bytes_
    std::size_t length;
    LargeArray<std::uint32_t>* items;
    std::size_t at;
  };
  static constexpr std::size_t kQueueLength = 16;

  std::string_view viewOf(const Waiting& w) const {
    return std::string_view(bytes_).substr(w.offset, w.length);
  }
  std::uint32_t numberOf(std::uint64_t key, std::string_view name) {
    // Numbers are 32-bit; more names than that are more memory than a run has.
    if (schema_.nameCount() >= UINT32_MAX - 1) throw std::bad_alloc();
    const Entry entry{static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32),
                      static_cast<std::uint32_t>(schema_.nameCount())};
    const bool isShort = name.size() <= kShortName;
    const Entry* known = table_.findOrInsert(
        mixBits(key),
        [&](const Entry& e) {
          return e.key() == key && (isShort || schema_.name(e.number) == name);
        },
        entry);
    if (known != nullptr) return known->number;
    schema_.nameBytes.append(name.data(), name.size());
    schema_.nameEnds.push_back(schema_.nameBytes.size());
    return entry.number;
  }

  NumberedSchema& schema_;
  LinearTable<Entry> table_;
  std::vector<Waiting> queue_;
  std::string bytes_;
};

// The end of a list in one of the schema's arrays of items, which holds
// fewer than 2^32 of them: more are more memory than a run has.
std::uint32_t endOf(const LargeArray<std::uint32_t>& items) {
  if (items.size() >= UINT32_MAX) throw std::bad_alloc();
  return static_cast<std::uint32_t>(items.size());
}

// A component line's names into the list of component names.
void addComponent(std::string_view line, NumberedSchema& read, NameNumbering& numbering) {
  forEachComponentName(line, [&](std::string_view name) {
    read.componentNames.push_back(0);
    numbering.add(name, read.componentNames, read.componentNames.size() - 1);
  });
  read.componentEnds.push_back(endOf(read.componentNames));
}

// A dependency line's names into the list of sides: its lhs, then its rhs.
// The two sides' names come in any order; `rhs` is scratch for the rhs ones.
void addDependency(std::string_view line, std::string& current, std::vector<std::string_view>& rhs,
                   NumberedSchema& read, NameNumbering& numbering) {
  rhs.clear();
  forEachDependencyName(line, current, [&](std::string_view name, bool inRhs) {
    if (inRhs) {
      rhs.push_back(name);
      return;
    }
    read.sideNames.push_back(0);
    numbering.add(name, read.sideNames, read.sideNames.size() - 1);
  });
  read.sideEnds.push_back(endOf(read.sideNames));
  for (const std::string_view name : rhs) {
    read.sideNames.push_back(0);
    numbering.add(name, read.sideNames, read.sideNames.size() - 1);
  }
  read.sideEnds.push_back(endOf(read.sideNames));
}

// The lines of a stream, as std::getline gives them, read from the stream's
// buffer a get area at a time: each line is found with one scan and is not
// copied, unless it spans two get areas. It reads no further than getline
// would (what one refill of the buffer brings), so that lines that come
// through a pipe are copied as they come, and leaves the stream's state as
// getline would: eof, and fail once no line is left; a failure of the buffer
// makes the stream bad and goes on as an exception only where the stream
// says so.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in), buffer_(*in.rdbuf()) {}

  /// Whether the last line given is followed in memory by its '\n', so that the line and its
  /// line end can be passed on as one piece.
  bool newlineFollows() const { return newlineFollows_; }
  /// The bytes taken from the stream and not yet given as lines.
  std::string_view unread() const {
    return std::string_view(block_.data() + begin_, end_ - begin_);
  }

  /// The next line without its '\n', valid until the next call; false when there is none.
  bool next(std::string_view& line) {
    newlineFollows_ = false;
    if (!in_.good()) {
      in_.setstate(std::ios::failbit);
      return false;
    }
    carried_.clear();
    for (;;) {
      if (begin_ < end_) {
        const char* const start = block_.data() + begin_;
        const void* found = std::memchr(start, '\n', end_ - begin_);
        if (found != nullptr) {
          const auto* newline = static_cast<const char*>(found);
          begin_ += static_cast<std::size_t>(newline - start) + 1;
          line = lineOf(start, newline);
          return true;
        }
        carried_.append(start, end_ - begin_);
      }
      const Refill refilled = refill();
      if (refilled == Refill::kFailed) return false;  // the line read in part is dropped
      if (refilled == Refill::kEnd) break;
    }
    if (carried_.empty()) {
      in_.setstate(std::ios::eofbit | std::ios::failbit);
      return false;
    }
    in_.setstate(std::ios::eofbit);
    line = carried_;
    return true;
  }

 private:
  std::string_view lineOf(const char* start, const char* newline) {
    newlineFollows_ = carried_.empty();
    if (carried_.empty()) return std::string_view(start, static_cast<std::size_t>(newline - start));
    carried_.append(start, newline);
    return carried_;
  }
  enum class Refill { kMore, kEnd, kFailed };

  // The next get area's bytes into block_.
  Refill refill() {
    begin_ = end_ = 0;
    try {
      using Traits = std::streambuf::traits_type;
      if (Traits::eq_int_type(buffer_.sgetc(), Traits::eof())) return Refill::kEnd;
      const std::streamsize waiting = std::max<std::streamsize>(buffer_.in_avail(), 1);
      const std::streamsize count = std::min<std::streamsize>(waiting, kBlockBytes);
      end_ = static_cast<std::size_t>(buffer_.sgetn(block_.data(), count));
      return end_ > 0 ? Refill::kMore : Refill::kEnd;
    } catch (...) {
      // As getline: bad, and the buffer's own exception where bad throws.
      if ((in_.exceptions() & std::ios::badbit) == 0) {
        in_.setstate(std::ios::badbit);
        return Refill::kFailed;
      }
      try {
        in_.setstate(std::ios::badbit);
      } catch (const std::ios_base::failure&) {
      }
      throw;
    }
  }

  static constexpr std::streamsize kBlockBytes = 1 << 16;

  std::istream& in_;
  std::streambuf& buffer_;
  std::vector<char> block_ = std::vector<char>(kBlockBytes);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string carried_;  // a line that began in an earlier get area
  bool newlineFollows_ = false;
};

// What report.write, put('\n') and flush() do, straight on the stream's
// buffer: a million lines spend a tenth of a second in the stream's checks
// alone. A line of fewer than kOnePiece bytes that is followed in memory by
// its '\n' goes with it as one piece: the report's buffer holds it all the
// same until the flush (its buffer is larger, and each line's flush empties
// it), so the write calls do not change, and its log holds one piece a line
// where the writes are made in the background. The stream goes bad when its
// buffer takes fewer bytes or fails to flush, and a bad stream is written no
// more.
constexpr std::size_t kOnePiece = 4096;

void copyLine(std::ostream& report, std::string_view line, bool newlineFollows) {
  if (!report.good()) return;
  std::streambuf& out = *report.rdbuf();
  bool passed = false;
  if (newlineFollows && line.size() < kOnePiece) {
    const auto size = static_cast<std::streamsize>(line.size() + 1);
    passed = out.sputn(line.data(), size) == size;
  } else {
    const auto size = static_cast<std::streamsize>(line.size());
    passed = out.sputn(line.data(), size) == size &&
             !std::streambuf::traits_type::eq_int_type(out.sputc('\n'),
                                                       std::streambuf::traits_type::eof());
  }
  if (!passed || out.pubsync() == -1) report.setstate(std::ios::badbit);
}

}  // namespace

namespace {

void readNumbered(std::istream& schema, std::ostream& report, NumberedSchema& read,
                  std::string* readAhead) {
  NameNumbering numbering(read);
  LineReader lines(schema);
  std::string current;
  std::vector<std::string_view> rhs;
  bool inDependencies = false;
  std::string_view line;
  while (lines.next(line)) {
    // The copy goes out before the line is looked at, blank lines included.
    copyLine(report, line, lines.newlineFollows());
    if (line.empty()) {
      // The first blank line ends the components, the second ends the reading.
      if (inDependencies) break;
      inDependencies = true;
    } else if (inDependencies) {
      addDependency(line, current, rhs, read, numbering);
    } else {
      addComponent(line, read, numbering);
    }
    numbering.drainWhenFull();
  }
  numbering.drain();
  if (readAhead != nullptr) readAhead->assign(lines.unread());
}

}  // namespace

void readSchemaFile(std::istream& schema, std::ostream& report, NumberedSchema& read) {
  readNumbered(schema, report, read, nullptr);
}

void readSchemaFile(std::istream& schema, std::ostream& report, NumberedSchema& read,
                    std::string& readAhead) {
  readNumbered(schema, report, read, &readAhead);
}

std::vector<std::uint32_t> columnsOfNames(const NumberedSchema& schema) {
  // Sorted by their first eight bytes as a number first (unsigned bytes,
  // big-endian, so that it orders as the bytes do), then as strings.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
  order.reserve(schema.nameCount());
  for (std::uint32_t k = 0; k < schema.nameCount(); ++k) {
    order.emplace_back(bytePrefix(schema.name(k)), k);
  }
  std::sort(order.begin(), order.end(), [&](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    return schema.name(x.second) < schema.name(y.second);
  });
  std::vector<std::uint32_t> columns(order.size());
  for (std::uint32_t r = 0; r < order.size(); ++r) columns[order[r].second] = r;
  return columns;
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
