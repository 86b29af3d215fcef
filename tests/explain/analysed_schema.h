// Helpers of the tests of the explanation's analyses: a schema text read as
// the explanation reads it, with its columns and its chased tableau, and
// random small schema texts.

#ifndef LOSSLESS_JOIN_TESTS_EXPLAIN_ANALYSED_SCHEMA_H_
#define LOSSLESS_JOIN_TESTS_EXPLAIN_ANALYSED_SCHEMA_H_

#include <random>
#include <string>

#include "core/tableau.h"
#include "explain/column_schema.h"
#include "explain/explained_schema.h"

struct AnalysedSchema {
  ExplainedSchema schema;
  ColumnSchema columns;
  Tableau chased;
  bool lossless = false;
};

/// `text` read by readExplainedSchema, by column, and chased as the tool chases it.
AnalysedSchema analysed(const std::string& text);

struct SchemaShape {
  int attributes = 5;       // names drawn from the first ones of A..G
  int maxComponents = 4;    // 0 to this many
  int maxDependencies = 5;  // 0 to this many
};

/// A schema text of random components (each a non-empty set of names) and dependencies
/// (any lhs, the empty one included, and a non-empty rhs); names that no component holds
/// happen.
std::string randomSchemaText(std::mt19937& random, const SchemaShape& shape);

#endif  // LOSSLESS_JOIN_TESTS_EXPLAIN_ANALYSED_SCHEMA_H_
