// The random chases of the explanation's sweeps: small tableaux with lists
// of dependencies, and small schema files.

#ifndef LOSSLESS_JOIN_RANDOM_CASE_H_
#define LOSSLESS_JOIN_RANDOM_CASE_H_

#include <random>
#include <string>

#include "core/schema_types.h"
#include "reference_chase.h"

struct RandomCase {
  SymbolMatrix rows;
  DependencyList dependencies;
  AttributeList attributes;
};

/// Small shapes, including no rows, one row and no columns; repeated names in the list, empty
/// and repeated lhs; symbols as a decomposition gives them or arbitrary ones (negative,
/// repeated, another row's).
RandomCase randomCase(std::mt19937& random);

/// The case in one line, for a failure's message.
std::string describe(const RandomCase& c);

/// A schema file of up to `maxRows` components and up to 7 dependencies over a few names,
/// some of them odd (empty, with a blank or a byte above 127), in any order of first use.
std::string randomSchema(std::mt19937& random, int maxRows);

#endif  // LOSSLESS_JOIN_RANDOM_CASE_H_
