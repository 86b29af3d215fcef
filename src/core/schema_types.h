// The values that the reader builds and the lossless-join test consumes:
// attribute names, components, functional dependencies and their lists.
// All are plain values in standard containers; a copy never shares state
// with its original. Names are byte strings compared bytewise, each byte as
// an unsigned value (std::string's own ordering), with no case folding.

#ifndef LOSSLESS_JOIN_CORE_SCHEMA_TYPES_H_
#define LOSSLESS_JOIN_CORE_SCHEMA_TYPES_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/large_array.h"

/// Any bytes but the newline; the empty string is a valid name.
using AttributeName = std::string;
/// The distinct names met while reading, in byte order.
using AttributeNameSet = std::set<AttributeName>;
/// The names in ascending order; position k is column k of the tableau.
using AttributeList = std::vector<AttributeName>;
/// The names of one decomposition line in line order, duplicates kept.
using Component = std::vector<AttributeName>;
/// The components in file order; position i is row i of the tableau.
using Decomposition = std::vector<Component>;

/// lhs -> rhs; rhs holds at least one name when read from a file, lhs may be empty.
struct FunctionalDependency {
  std::vector<AttributeName> lhs;
  std::vector<AttributeName> rhs;

  bool operator==(const FunctionalDependency&) const = default;
};

/// The dependencies in file order.
using DependencyList = std::vector<FunctionalDependency>;

/// A schema as lossless-join keeps it while it decides: each distinct name once, numbered in
/// the order it was first met, and the components and the dependencies' sides as lists of
/// those numbers. The same lists as a Decomposition and a DependencyList, without a string or
/// a block per name; the numbers are no order, the column of a name is its place in byte
/// order (see columnsOfNames). Each list of lists is one array of items and the end of each
/// list in it.
struct NumberedSchema {
  LargeArray<char> nameBytes;        // the distinct names, one after another
  LargeArray<std::size_t> nameEnds;  // where each name ends in nameBytes
  LargeArray<std::uint32_t> componentNames;
  LargeArray<std::uint32_t> componentEnds;  // 32 bits, as the chase's rows are
  LargeArray<std::uint32_t> sideNames;      // each dependency's lhs, then its rhs
  LargeArray<std::uint32_t> sideEnds;

  /// Name number `k`.
  std::string_view name(std::uint32_t k) const {
    const std::size_t start = k == 0 ? 0 : nameEnds[k - 1];
    return std::string_view(nameBytes.data() + start, nameEnds[k] - start);
  }
  std::size_t nameCount() const { return nameEnds.size(); }
  std::size_t componentCount() const { return componentEnds.size(); }
  std::size_t dependencyCount() const { return sideEnds.size() / 2; }
  /// The names of component `i` in line order, repeats kept.
  std::span<const std::uint32_t> component(std::size_t i) const {
    return listOf(componentNames, componentEnds, i);
  }
  std::span<const std::uint32_t> lhs(std::size_t d) const {
    return listOf(sideNames, sideEnds, 2 * d);
  }
  std::span<const std::uint32_t> rhs(std::size_t d) const {
    return listOf(sideNames, sideEnds, 2 * d + 1);
  }

  static std::span<const std::uint32_t> listOf(const LargeArray<std::uint32_t>& items,
                                               const LargeArray<std::uint32_t>& ends,
                                               std::size_t i) {
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    return std::span<const std::uint32_t>(items.data() + start, ends[i] - start);
  }
};

/// Writes the text form "A,B->C" (no spaces, no line end) and returns `out`. Not used by the
/// tool, whose report copies the lines as read: for messages of tests and fuzz targets.
std::ostream& writeDependency(std::ostream& out, const FunctionalDependency& dependency);

#endif  // LOSSLESS_JOIN_CORE_SCHEMA_TYPES_H_
