// The explanation of one lossless-join test: the schema as read, the
// starting tableau, every chase step with its justification, the final
// tableau and the verdict with its proof (lossless) or its counterexample
// (lossy), as Markdown, as one JSON document or as LaTeX, with the options
// of explain_options.h. The output grows with the steps and the input, never
// with rows x columns (views.h). Steps are written after the chase, when the
// proof that the list marks is known; they are held by the proof forest, or
// where no proof can be needed, as many as are listed in a plain list.

#ifndef LOSSLESS_JOIN_EXPLAIN_EXPLAIN_H_
#define LOSSLESS_JOIN_EXPLAIN_EXPLAIN_H_

#include <cstddef>
#include <ostream>

#include "explain/explain_options.h"
#include "explain/explained_schema.h"

/// Tableaux up to this many cells (rows x columns) are shown in full.
constexpr std::size_t kFullTableauCells = 2000;
/// A tableau shown in part lists the all-a row and at most this many changed rows.
constexpr std::size_t kChangedRowsShown = 50;

/// From this many names in its lines (components and dependencies) a schema's explanation
/// pays for a second thread's start: its schema section, and in the explain command its
/// writes, are made by threads of their own where there are threads.
constexpr std::size_t kThreadedSchemaNames = std::size_t{1} << 14;
/// True when `schema` has at least kThreadedSchemaNames names in its lines.
bool worthThreads(const ExplainedSchema& schema);

/// Chases the schema's tableau and writes its explanation to `out`. With badbit among
/// `out`'s exceptions, as the explain command and the web calls set it, a failed write
/// surfaces as std::ios_base::failure and an exception inside its buffer (std::bad_alloc
/// from a string stream's) as itself; otherwise either leaves `out` bad, the rest unwritten.
void writeExplanation(std::ostream& out, const ExplainedSchema& schema,
                      const ExplainOptions& options);

#endif  // LOSSLESS_JOIN_EXPLAIN_EXPLAIN_H_
