// The schema as the explanation needs it: what the tool's reader gives, plus
// the line number of every component and dependency (the first line of the
// file is line 1) and whether the lines read are valid UTF-8. The lines are
// read by readSchemaFile itself, so lines, names and rules are the tool's.

#ifndef LOSSLESS_JOIN_EXPLAIN_EXPLAINED_SCHEMA_H_
#define LOSSLESS_JOIN_EXPLAIN_EXPLAINED_SCHEMA_H_

#include <cstddef>
#include <istream>
#include <vector>

#include "core/schema_types.h"

struct ExplainedSchema {
  Decomposition decomposition;
  DependencyList dependencies;
  AttributeList attributes;
  std::vector<std::size_t> componentLines;   // one per component
  std::vector<std::size_t> dependencyLines;  // one per dependency
  bool utf8 = true;                          // the lines read are valid UTF-8
};

/// Reads `schema` as readSchemaFile does, keeping the line numbers; throws what it throws.
ExplainedSchema readExplainedSchema(std::istream& schema);

#endif  // LOSSLESS_JOIN_EXPLAIN_EXPLAINED_SCHEMA_H_
