// Text form of a functional dependency: the lhs names joined by ",", then
// "->", then the rhs names joined by ",".

#include "core/schema_types.h"

#include <ostream>

namespace {

void writeNames(std::ostream& out, const std::vector<AttributeName>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out << ',';
    out.write(names[i].data(), static_cast<std::streamsize>(names[i].size()));
  }
}

}  // namespace

std::ostream& writeDependency(std::ostream& out, const FunctionalDependency& dependency) {
  writeNames(out, dependency.lhs);
  out << "->";
  writeNames(out, dependency.rhs);
  return out;
}
