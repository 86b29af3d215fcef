// The test itself: build the starting tableau, chase it, look for an all-0 row.

#include "core/verdict.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/chase.h"
#include "core/dependency_groups.h"
#include "core/name_index.h"
#include "core/schema_reader.h"
#include "core/tableau.h"

bool isLosslessJoin(const AttributeList& attributes, const DependencyList& dependencies,
                    const Decomposition& decomposition) {
  const NameIndex index(attributes);
  const Tableau start = buildInitialTableau(decomposition, attributes, index);
  return firstDistinguishedRowAfterChase(start, dependencies, attributes, index) < start.rowCount();
}

namespace {

constexpr std::size_t kUnseen = SIZE_MAX;
constexpr std::size_t kChangeable = SIZE_MAX - 1;

// Whether some component names every name that no step can change: every
// name when nothing is chased, else every name that no dependency's rhs
// holds. A cell changes only where a dependency's rhs names its column, so
// elsewhere each row keeps its starting cells, 0 only in its component's
// columns: a row can end all 0 only if its component names all those
// columns, and without a step the row of a component that names every name
// is the only kind that holds only 0.
bool someComponentNamesAllUnchanging(const NumberedSchema& schema, bool chased) {
  // By name: kChangeable, or the last component that named it.
  std::vector<std::size_t> lastComponent(schema.nameCount(), kUnseen);
  std::size_t unchanging = schema.nameCount();
  for (std::size_t d = 0; chased && d < schema.dependencyCount(); ++d) {
    for (const std::uint32_t name : schema.rhs(d)) {
      unchanging -= lastComponent[name] != kChangeable;
      lastComponent[name] = kChangeable;
    }
  }
  for (std::size_t i = 0; i < schema.componentCount(); ++i) {
    std::size_t distinct = 0;
    for (const std::uint32_t name : schema.component(i)) {
      if (lastComponent[name] == i || lastComponent[name] == kChangeable) continue;
      ++distinct;
      lastComponent[name] = i;
    }
    if (distinct == unchanging) return true;
  }
  return false;
}

DependencySides sidesByColumn(const NumberedSchema& schema,
                              const std::vector<std::uint32_t>& columnOf) {
  std::vector<std::uint32_t> columns;
  std::vector<std::size_t> sizes;
  columns.reserve(schema.sideNames.size());
  sizes.reserve(schema.sideEnds.size());
  for (std::size_t d = 0; d < schema.dependencyCount(); ++d) {
    for (const std::span<const std::uint32_t> side : {schema.lhs(d), schema.rhs(d)}) {
      for (const std::uint32_t name : side) columns.push_back(columnOf[name]);
      sizes.push_back(side.size());
    }
  }
  return sidesOf(std::move(columns), sizes);
}

}  // namespace

bool isLosslessJoin(const NumberedSchema& schema, ChaseRemains* remains) {
  // With fewer than two rows or no dependency, no cell changes.
  if (schema.componentCount() < 2 || schema.dependencyCount() == 0) {
    return someComponentNamesAllUnchanging(schema, false);
  }
  // Where no row can end all 0, the verdict is lossy whatever the chase does.
  if (!someComponentNamesAllUnchanging(schema, true)) return false;
  const std::vector<std::uint32_t> columnOf = columnsOfNames(schema);
  const Tableau start = buildInitialTableau(schema, columnOf);
  return firstDistinguishedRowAfterChase(start, sidesByColumn(schema, columnOf), remains) <
         start.rowCount();
}
