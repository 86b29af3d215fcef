// What the page shows of an explanation (the JSON of lossless-join-explain
// --json), made in the worker so that a large one never reaches the page
// whole: the shown columns' names and cells, each step's sentence and shown
// column, the proof's size and its steps among those listed.
'use strict';

// Columns shown at most when the tableau is larger than the explanation shows in full.
const LJ_MAX_COLUMNS = 40;
const LJ_FULL_CELLS = 2000;

// The cell of a listed row in column `c` (0-based): a row shown in full has
// all its cells, a row of a tableau shown in part only those that differ
// from its other cells, as (column, symbol) entries; the others' symbol has
// "<j>" for the column in the textbook notation.
function ljCell(row, c) {
  if (row.cells) return row.cells[c];
  if (!row.entryMap) row.entryMap = new Map(row.entries.map(([column, symbol]) => [column - 1, symbol]));
  return row.entryMap.has(c) ? row.entryMap.get(c) : row.others.replace('<j>', String(c + 1));
}

// The starting symbols of row `row` in column `c` (0-based), as the explanation writes them:
// `a` and `b<row>`, or in the textbook notation `a<j>` and `b<row><j>` (`b<row>,<j>` once the
// tableau has more than 9 rows or columns).
function ljStartSymbol(explanation, row, c, distinguished) {
  if (explanation.options.notation !== 'textbook') return distinguished ? 'a' : 'b' + row;
  const comma = explanation.rows > 9 || explanation.columns > 9 ? ',' : '';
  return distinguished ? 'a' + (c + 1) : 'b' + row + comma + (c + 1);
}

// The columns (0-based) worth showing of a large tableau: those where a
// listed row holds a symbol other than its row symbol, then those of the
// listed steps, in order, at most LJ_MAX_COLUMNS.
function ljShownColumns(explanation, rows) {
  const all = explanation.attributes.map((a, k) => k);
  if (explanation.columns * Math.max(rows.length, 1) <= LJ_FULL_CELLS) return all;
  const picked = new Set();
  for (const row of rows) {
    if (row.entries) for (const [c] of row.entries) picked.add(c - 1);
    else row.cells.forEach((cell, k) => { if (cell !== ljStartSymbol(explanation, row.row, k, false)) picked.add(k); });
  }
  const first = Array.from(picked).sort((x, y) => x - y).slice(0, LJ_MAX_COLUMNS);
  const more = new Set(explanation.steps.map((step) => step.column - 1).filter((c) => !picked.has(c)));
  const rest = Array.from(more).sort((x, y) => x - y).slice(0, LJ_MAX_COLUMNS - first.length);
  return first.concat(rest).sort((x, y) => x - y);
}

// The starting cells of row `row` in `columns`: a where its component names
// the attribute, its row symbol elsewhere.
function ljStartingRow(explanation, row, columns) {
  const names = new Set(explanation.components[row - 1].names);
  return {row: row, cells: columns.map((c) => ljStartSymbol(explanation, row, c, names.has(explanation.attributes[c].name)))};
}

function ljDependencyText(d) {
  return d.text || d.lhs.join(',') + '->' + d.rhs.join(',');
}

// "Step 2: C->D (line 5): rows 1 and 2 agree on its left side C, so in column D b1 becomes a
// (1 cell)"; an empty left side is one that every two rows agree on.
function ljStepText(explanation, step) {
  const d = explanation.dependencies[step.dependency - 1];
  const dependency = d ? ljDependencyText(d) : 'dependency ' + step.dependency;
  const rows = 'rows ' + step.rows.join(' and ');
  const agree = !d ? rows + ' agree on its left side'
      : d.lhs.length === 0 ? 'its left side is empty, and every two rows agree on it, ' + rows + ' too'
      : rows + ' agree on its left side ' + d.lhs.join(',');
  return 'Step ' + ljCount(step.step) + ': ' + dependency + ' (line ' + step.line + '): ' + agree +
      ', so in column ' + explanation.attributes[step.column - 1].name + ' ' + step.replaced + ' becomes ' +
      step.by + (step.cells === 1 ? ' (1 cell)' : ' (' + ljCount(step.cells) + ' cells)');
}

// Names shown at most in one list of columns; the count is always given.
const LJ_LISTED_NAMES = 40;

// A list of columns (1-based, in the order shown) as the names of the first
// LJ_LISTED_NAMES and the count of all.
function ljNameList(explanation, columns) {
  return {names: columns.slice(0, LJ_LISTED_NAMES).map((c) => explanation.attributes[c - 1].name),
          count: columns.length};
}

function ljDependencyOf(explanation, number) {
  const d = explanation.dependencies[number - 1];
  return {dependency: number, text: d ? ljDependencyText(d) : 'dependency ' + number, line: d ? d.line : null};
}

// The counterexample as a relation: r, its projections with the tuple of each that the all-a
// tuple takes, and each dependency's check on r. Tuples and names are given whole only when
// the explanation gives r whole (a tableau of at most 2,000 cells).
function ljInstanceView(explanation) {
  const instance = explanation.instance;
  if (!instance) return null;
  const names = (columns) => ljNameList(explanation, columns);
  return {
    computed: instance.computed !== false,
    rows: instance.rows,
    columns: instance.columns,
    complete: instance.complete,
    names: instance.complete ? explanation.attributes.map((a) => a.name) : null,
    relation: instance.complete ? instance.relation : null,
    spurious: instance.spurious,
    uncovered: names(instance.uncovered),
    projectionCount: instance.projectionCount,
    projections: instance.projections.map((p) => ({
      component: p.component, columns: names(p.columns), counted: p.counted, tupleCount: p.tupleCount,
      tuples: instance.complete ? p.tuples : null, witness: p.witness,
    })),
    checked: instance.checked,
    hold: instance.hold,
    checks: instance.checks.map((c) => Object.assign(ljDependencyOf(explanation, c.dependency), {holds: c.holds})),
  };
}

// The analyses beside the verdict, their columns as names.
function ljAnalysesView(explanation) {
  const two = explanation.twoComponents;
  const preservation = explanation.preservation;
  return {
    instance: ljInstanceView(explanation),
    twoComponents: two && {
      common: ljNameList(explanation, two.common), closure: ljNameList(explanation, two.closure),
      holdsFirst: two.holdsFirst, holdsSecond: two.holdsSecond,
      uncovered: ljNameList(explanation, two.uncovered), lossless: two.lossless,
      first: explanation.components[0].line, second: explanation.components[1].line,
    },
    preservation: preservation && {
      outcome: preservation.outcome, preserved: preservation.preserved, sizes: preservation.sizes,
      notImplied: preservation.notImplied.map((n) => Object.assign(ljDependencyOf(explanation, n.dependency),
                                                                   {missing: ljNameList(explanation, n.missing)})),
    },
    notes: explanation.notes || null,
  };
}

// The view of `explanation`. A tableau shown in part lists the rows that
// matter in the end; the page shows those rows at the start and through the
// steps too.
function ljView(explanation) {
  const rows = explanation.start.complete ? explanation.start.rows : explanation.final.rows;
  const columns = ljShownColumns(explanation, rows);
  const position = new Map(columns.map((c, k) => [c, k]));
  const pick = (row) => ({row: row.row, cells: columns.map((c) => ljCell(row, c))});
  const proof = explanation.verdict.lossless && explanation.proof ? explanation.proof : null;
  return {
    names: columns.map((c) => explanation.attributes[c].name),
    notation: explanation.options.notation,
    columnOrder: explanation.options.columns,
    shownColumns: columns.length,
    rows: explanation.rows,
    columns: explanation.columns,
    dependencies: explanation.dependencies.map((d) => ({text: ljDependencyText(d), line: d.line})),
    start: {
      complete: explanation.start.complete,
      rows: explanation.start.complete ? explanation.start.rows.map(pick)
          : explanation.final.rows.map((row) => ljStartingRow(explanation, row.row, columns)),
    },
    final: {
      complete: explanation.final.complete,
      rows: explanation.final.rows.map((row) => ({
        ...pick(row),
        changed: (row.changed || []).filter((c) => position.has(c - 1)).map((c) => position.get(c - 1)),
      })),
    },
    steps: explanation.steps.map((step) => ({
      step: step.step,
      text: ljStepText(explanation, step),
      column: position.has(step.column - 1) ? position.get(step.column - 1) : -1,
      replaced: step.replaced,
      by: step.by,
    })),
    stepCount: explanation.stepCount,
    stepsShown: explanation.stepsShown,
    lossless: explanation.verdict.lossless,
    proof: proof && {
      row: proof.row,
      size: proof.steps.length,
      listed: proof.steps.filter((s) => s <= explanation.stepsShown),
    },
    counterexample: explanation.counterexample,
    analyses: ljAnalysesView(explanation),
  };
}
