// The values that the reader builds and the lossless-join test consumes:
// attribute names, components, functional dependencies and their lists.
// All are plain values in standard containers; a copy never shares state
// with its original. Names are byte strings compared bytewise, each byte as
// an unsigned value (std::string's own ordering), with no case folding.

#ifndef LOSSLESS_JOIN_CORE_SCHEMA_TYPES_H_
#define LOSSLESS_JOIN_CORE_SCHEMA_TYPES_H_

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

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

/// Writes the text form "A,B->C" (no spaces, no line end) and returns `out`. Not used by the
/// tool, whose report copies the lines as read: for messages of tests and fuzz targets.
std::ostream& writeDependency(std::ostream& out, const FunctionalDependency& dependency);

#endif  // LOSSLESS_JOIN_CORE_SCHEMA_TYPES_H_
