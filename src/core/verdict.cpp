// The test itself: build the starting tableau, chase it, look for an all-0 row.

#include "core/verdict.h"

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

// Whether some component names every name: without a step that changes a
// cell, its row is the only kind that holds only 0.
bool someComponentNamesAll(const NumberedSchema& schema) {
  std::vector<std::size_t> lastComponent(schema.nameCount(), SIZE_MAX);
  for (std::size_t i = 0; i < schema.componentCount(); ++i) {
    std::size_t distinct = 0;
    for (const std::uint32_t name : schema.component(i)) {
      distinct += lastComponent[name] != i;
      lastComponent[name] = i;
    }
    if (distinct == schema.nameCount()) return true;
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
    return someComponentNamesAll(schema);
  }
  const std::vector<std::uint32_t> columnOf = columnsOfNames(schema);
  const Tableau start = buildInitialTableau(schema, columnOf);
  return firstDistinguishedRowAfterChase(start, sidesByColumn(schema, columnOf), remains) <
         start.rowCount();
}
