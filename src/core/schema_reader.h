// Reads a schema file: the decomposition section (one component per line),
// a blank line, then the dependency section (one dependency per line) up to
// the next blank line or the end of the file. Every line read is copied to
// the report and flushed before it is looked at. No line is ever rejected:
// each is split by fixed rules, however odd it is.

#ifndef LOSSLESS_JOIN_CORE_SCHEMA_READER_H_
#define LOSSLESS_JOIN_CORE_SCHEMA_READER_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/schema_types.h"

/// Reads `schema` to the end of the dependency section, copying each line to `report`.
/// Appends to the three collections; leaves both streams open and their states as found.
void readSchemaFile(std::istream& schema, std::ostream& report, Decomposition& decomposition,
                    DependencyList& dependencies, AttributeNameSet& names);

/// The same reading, for lossless-join: the lists as numbers of distinct names. The report
/// gets the same bytes, and the lists hold the same names.
void readSchemaFile(std::istream& schema, std::ostream& report, NumberedSchema& read);

/// The same, for a caller that reads on after the end of the reading: the reader takes the
/// stream's bytes a block at a time, and `readAhead` gets those it took past the lines read.
void readSchemaFile(std::istream& schema, std::ostream& report, NumberedSchema& read,
                    std::string& readAhead);

/// The column of each name of `schema`, by number: its place among the names in byte order,
/// as in the attribute list that buildAttributeList makes.
std::vector<std::uint32_t> columnsOfNames(const NumberedSchema& schema);

/// Splits a component line at every ","; adds each name to `names`. Not used by the tool,
/// whose reader gathers the names of all lines at once: for tests and other callers.
Component parseComponentLine(const std::string& line, AttributeNameSet& names);

/// Splits a dependency line into lhs and rhs at "," and "->"; adds each name to `names`.
/// Not used by the tool, like parseComponentLine: for tests and other callers.
FunctionalDependency parseDependencyLine(const std::string& line, AttributeNameSet& names);

/// The members of `names` in ascending byte order.
AttributeList buildAttributeList(const AttributeNameSet& names);

#endif  // LOSSLESS_JOIN_CORE_SCHEMA_READER_H_
