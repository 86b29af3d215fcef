// Line splitting and the two-section reader. Lines are cut at '\n' only:
// '\r', NUL and bytes above 127 are ordinary characters of a line and of
// the names in it.

#include "schema_reader.h"

#include <istream>
#include <ostream>
#include <utility>

namespace {

// Moves `current` into `list` and into `names`, leaving `current` empty.
void closeName(std::string& current, std::vector<AttributeName>& list, AttributeNameSet& names) {
  names.insert(current);
  list.push_back(std::move(current));
  current.clear();
}

}  // namespace

void readSchemaFile(std::istream& schema, std::ostream& report, Decomposition& decomposition,
                    DependencyList& dependencies, AttributeNameSet& names) {
  bool inDependencies = false;
  std::string line;
  while (std::getline(schema, line)) {
    // The copy goes out before the line is looked at, blank lines included.
    report.write(line.data(), static_cast<std::streamsize>(line.size()));
    report.put('\n');
    report.flush();
    if (line.empty()) {
      // The first blank line ends the components, the second ends the reading.
      if (inDependencies) return;
      inDependencies = true;
    } else if (inDependencies) {
      dependencies.push_back(parseDependencyLine(line, names));
    } else {
      decomposition.push_back(parseComponentLine(line, names));
    }
  }
}

Component parseComponentLine(const std::string& line, AttributeNameSet& names) {
  Component component;
  std::string current;
  for (const char c : line) {
    if (c == ',') {
      closeName(current, component, names);
    } else {
      current.push_back(c);
    }
  }
  closeName(current, component, names);
  return component;
}

FunctionalDependency parseDependencyLine(const std::string& line, AttributeNameSet& names) {
  FunctionalDependency dependency;
  std::string current;
  bool rightSide = false;
  const std::size_t n = line.size();
  for (std::size_t j = 0; j < n; ++j) {
    const char c = line[j];
    // "-" and ">" form the arrow only at inner positions; at either end of
    // the line they are ordinary characters. Neighbours are looked at as
    // written, whatever became of them.
    const bool inner = j > 0 && j + 1 < n;
    if (inner && c == '-' && line[j + 1] == '>') continue;
    if (inner && c == '>' && line[j - 1] == '-') {
      // Every arrow closes its name into lhs, even after the first one.
      closeName(current, dependency.lhs, names);
      rightSide = true;
    } else if (c == ',') {
      closeName(current, rightSide ? dependency.rhs : dependency.lhs, names);
    } else {
      current.push_back(c);
    }
  }
  closeName(current, dependency.rhs, names);
  return dependency;
}

AttributeList buildAttributeList(const AttributeNameSet& names) {
  return AttributeList(names.begin(), names.end());
}
