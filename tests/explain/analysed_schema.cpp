// Reading, chasing and random schema texts for the analyses' tests.

#include "analysed_schema.h"

#include <sstream>
#include <vector>

#include "core/chase.h"
#include "core/name_index.h"

AnalysedSchema analysed(const std::string& text) {
  std::istringstream in(text);
  AnalysedSchema result{readExplainedSchema(in), ColumnSchema(), Tableau::withRowSymbols(0, 0),
                        false};
  const ExplainedSchema& schema = result.schema;
  const NameIndex index(schema.attributes);
  result.chased = buildInitialTableau(decompositionOf(schema), schema.attributes, index);
  result.columns =
      columnSchemaOf(result.chased, dependencyListOf(schema), schema.attributes, index);
  chaseToFixpoint(result.chased, dependencyListOf(schema), schema.attributes, index);
  result.lossless = hasDistinguishedRow(result.chased);
  return result;
}

namespace {

// Some of the first `attributes` names, comma-separated; at least one when `nonEmpty`.
std::string namesLine(std::mt19937& random, int attributes, bool nonEmpty) {
  std::string line;
  std::bernoulli_distribution take(0.4);
  for (int a = 0; a < attributes; ++a) {
    if (!take(random)) continue;
    if (!line.empty()) line += ',';
    line += static_cast<char>('A' + a);
  }
  if (line.empty() && nonEmpty) {
    line = static_cast<char>('A' + std::uniform_int_distribution<int>(0, attributes - 1)(random));
  }
  return line;
}

}  // namespace

std::string randomSchemaText(std::mt19937& random, const SchemaShape& shape) {
  std::string text;
  const int components = std::uniform_int_distribution<int>(0, shape.maxComponents)(random);
  for (int i = 0; i < components; ++i) text += namesLine(random, shape.attributes, true) + '\n';
  text += '\n';
  const int dependencies = std::uniform_int_distribution<int>(0, shape.maxDependencies)(random);
  for (int d = 0; d < dependencies; ++d) {
    // "->B" is not an empty lhs to the reader (its "-" is a name): an empty lhs is written
    // as the rhs alone.
    const std::string lhs = namesLine(random, shape.attributes, false);
    const std::string rhs = namesLine(random, shape.attributes, true);
    text += (lhs.empty() ? rhs : lhs + "->" + rhs) + '\n';
  }
  return text;
}
