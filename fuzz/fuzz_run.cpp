// Fuzz target: the whole run on arbitrary bytes, in memory. The bytes are
// read as a schema file into a string report, the attribute list is built
// and the lossless-join test runs, as the tool does with files. Checked:
//   - the report is every line read (cut at '\n' only, up to and including
//     the blank line that ends the dependencies), each with '\n', and the
//     report stream is still good, so that the verdict can follow;
//   - each component and dependency comes from its line: a component's
//     names joined by ',' give the line back, a dependency has the number of
//     names its commas and arrows call for, and no byte is lost;
//   - the attribute list is strictly ascending as unsigned bytes and holds
//     every name of every component and dependency, and nothing else;
//   - the test returns, and where the plain reference chase is cheap its
//     verdict is the one that the reference gives on a tableau built here
//     independently;
//   - with two components, the textbook's test ((R1 n R2)+ holds R1 or R2,
//     and R1 u R2 holds every attribute) gives the chase's verdict.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/name_index.h"
#include "core/schema_reader.h"
#include "core/schema_types.h"
#include "core/tableau.h"
#include "core/verdict.h"
#include "explain/column_schema.h"
#include "explain/two_components.h"
#include "reference_chase.h"
#include "test_util.h"

namespace {

constexpr Symbol kZero = 0;

// The plain reference chase can take long: its verdict is compared only
// where it is cheap, by referenceCost.
constexpr std::size_t kReferenceBudget = 100000;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_run: %s\n", what);
  std::abort();
}

void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

// Byte order with each byte as an unsigned value, written out here rather
// than taken from std::string.
bool bytewiseLess(const std::string& a, const std::string& b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  const int order = std::memcmp(a.data(), b.data(), common);
  return order != 0 ? order < 0 : a.size() < b.size();
}

// The lines that the tool reads: cut at '\n', a last line without '\n'
// counted, nothing after the blank line that ends the second section.
std::vector<std::string> linesRead(std::string_view bytes) {
  std::vector<std::string> lines;
  int blanks = 0;
  std::size_t start = 0;
  while (start < bytes.size() && blanks < 2) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(start, end - start));
    if (lines.back().empty()) ++blanks;
    start = end + 1;
  }
  return lines;
}

void checkComponent(const std::string& line, const Component& component) {
  check(!component.empty(), "component without a name");
  std::string joined;
  for (std::size_t i = 0; i < component.size(); ++i) {
    if (i > 0) joined += ',';
    joined += component[i];
  }
  check(joined == line, "component names do not give the line back");
}

// Counts from the line's bytes: commas before and after the first inner
// "->", the arrows, and the bytes that are no separator.
void checkDependency(const std::string& line, const FunctionalDependency& dependency) {
  const std::size_t n = line.size();
  std::size_t commasLeft = 0, commasRight = 0, arrows = 0, dropped = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const bool inner = j > 0 && j + 1 < n;
    if (inner && line[j] == '-' && line[j + 1] == '>') {
      ++dropped;
    } else if (inner && line[j] == '>' && line[j - 1] == '-') {
      ++arrows;
    } else if (line[j] == ',') {
      ++(arrows == 0 ? commasLeft : commasRight);
    }
  }
  check(dependency.lhs.size() == commasLeft + arrows, "wrong number of lhs names");
  check(dependency.rhs.size() == commasRight + 1, "wrong number of rhs names");
  std::size_t nameBytes = 0;
  for (const AttributeName& name : dependency.lhs) nameBytes += name.size();
  for (const AttributeName& name : dependency.rhs) nameBytes += name.size();
  check(nameBytes == n - commasLeft - commasRight - arrows - dropped,
        "dependency names lost or gained bytes");
}

bool inList(const AttributeList& attributes, const AttributeName& name) {
  std::size_t low = 0, high = attributes.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (bytewiseLess(attributes[middle], name)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < attributes.size() && attributes[low] == name;
}

void checkAttributes(const AttributeList& attributes, const Decomposition& decomposition,
                     const DependencyList& dependencies) {
  for (std::size_t k = 1; k < attributes.size(); ++k) {
    check(bytewiseLess(attributes[k - 1], attributes[k]), "attribute list not strictly ascending");
  }
  // Strictly ascending, so a name found is there exactly once.
  std::set<AttributeName> used;
  auto expectListed = [&](const std::vector<AttributeName>& names) {
    for (const AttributeName& name : names) {
      check(inList(attributes, name), "a name has no column");
      used.insert(name);
    }
  };
  for (const Component& component : decomposition) expectListed(component);
  for (const FunctionalDependency& dependency : dependencies) {
    expectListed(dependency.lhs);
    expectListed(dependency.rhs);
  }
  check(used.size() == attributes.size(), "attribute list holds a name that was not read");
}

// The verdict by the reference chase on a starting tableau built here.
bool referenceVerdict(const AttributeList& attributes, const Decomposition& decomposition,
                      const DependencyList& dependencies) {
  SymbolMatrix rows;
  for (std::size_t i = 0; i < decomposition.size(); ++i) {
    std::vector<Symbol> row(attributes.size(), static_cast<Symbol>(i + 1));
    for (std::size_t k = 0; k < attributes.size(); ++k) {
      for (const AttributeName& name : decomposition[i]) {
        if (name == attributes[k]) row[k] = kZero;
      }
    }
    rows.push_back(row);
  }
  referenceChase(rows, dependencies, attributes);
  for (const std::vector<Symbol>& row : rows) {
    bool allZero = true;
    for (const Symbol symbol : row) allZero = allZero && symbol == kZero;
    if (allZero) return true;
  }
  return false;
}

// lossless-join itself reads into a NumberedSchema: the same report, lists
// and verdict as the named reading `read`.
void checkNumberedReading(const std::string& bytes, const SchemaRead& read, bool lossless) {
  std::istringstream again(bytes);
  std::ostringstream report;
  NumberedSchema numbered;
  readSchemaFile(again, report, numbered);
  const SchemaRead asNames = readNumberedSchemaText(bytes);
  check(report.str() == read.report, "the numbered reader's report differs");
  check(asNames.decomposition == read.decomposition && asNames.dependencies == read.dependencies &&
            asNames.attributes == read.attributes,
        "the numbered reader's lists differ");
  check(isLosslessJoin(numbered) == lossless, "the numbered schema's verdict differs");
}

// About the work of one pass of the reference chase: every pair of rows for
// every dependency, each name of a side looked up by a walk over the
// attributes, and each equate a walk down a column.
std::size_t referenceCost(const Decomposition& decomposition, const DependencyList& dependencies,
                          const AttributeList& attributes) {
  std::size_t names = dependencies.size() + 1;
  for (const FunctionalDependency& dependency : dependencies) {
    names += dependency.lhs.size() + dependency.rhs.size();
  }
  const std::size_t rows = decomposition.size();
  return rows * rows * names * (attributes.size() + rows + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const SchemaRead read = readSchemaText(bytes);
  const Decomposition& decomposition = read.decomposition;
  const DependencyList& dependencies = read.dependencies;
  const AttributeList& attributes = read.attributes;

  const std::vector<std::string> lines = linesRead(bytes);
  std::string expectedCopy;
  for (const std::string& line : lines) expectedCopy += line + '\n';
  check(read.report == expectedCopy, "report copy differs from the lines read");
  check(read.reportGood, "the reader left the report stream failed: no verdict could follow");

  std::size_t section = 0;
  std::size_t components = 0, dependencyCount = 0;
  for (const std::string& line : lines) {
    if (line.empty()) {
      ++section;
    } else if (section == 0) {
      check(components < decomposition.size(), "too few components");
      checkComponent(line, decomposition[components++]);
    } else {
      check(dependencyCount < dependencies.size(), "too few dependencies");
      checkDependency(line, dependencies[dependencyCount++]);
    }
  }
  check(components == decomposition.size(), "too many components");
  check(dependencyCount == dependencies.size(), "too many dependencies");
  checkAttributes(attributes, decomposition, dependencies);

  const std::size_t cost = referenceCost(decomposition, dependencies, attributes);
  const Decomposition decompositionBefore = decomposition;
  const DependencyList dependenciesBefore = dependencies;
  const AttributeList attributesBefore = attributes;
  const bool lossless = isLosslessJoin(attributes, dependencies, decomposition);
  check(decomposition == decompositionBefore && dependencies == dependenciesBefore &&
            attributes == attributesBefore,
        "the test changed its inputs");
  if (cost <= kReferenceBudget) {
    check(lossless == referenceVerdict(attributes, decomposition, dependencies),
          "verdict differs from the reference chase");
  }
  checkNumberedReading(bytes, read, lossless);
  if (decomposition.size() == 2) {
    const NameIndex index(attributes);
    const Tableau start = buildInitialTableau(decomposition, attributes, index);
    const std::optional<TwoComponentTest> test =
        twoComponentTest(columnSchemaOf(start, dependencies, attributes, index));
    check(test.has_value() && test->lossless == lossless,
          "the two-component test differs from the chase");
  }
  return 0;
}
