// The page's views of what the explain command finds beside the verdict
// (explanation.js's analyses): the notes on the input, each with its line
// and code; the counterexample as a relation (r, each projection with the
// tuple that the all-a tuple takes from it, the all-a tuple itself, each
// dependency checked on r); the test for two components; dependency
// preservation. Tables where they are tables, a sentence for the rest.
'use strict';

// "A, B, C", or "A, B and 38 more" past the names listed; "none" for no name.
function ljNamesText(list) {
  if (list.count === 0) return 'none';
  const more = list.count - list.names.length;
  return list.names.join(', ') + (more > 0 ? ' and ' + ljCount(more) + ' more' : '');
}

function ljDependencyLabel(d) {
  return 'dependency ' + d.dependency + ' ' + d.text + (d.line ? ' (line ' + d.line + ')' : '');
}

// A table of text cells: `head` the column headers, `rows` arrays of strings (display text,
// whose escapes become boxed names); the first cell of each row is its header.
function ljFillPlainTable(table, captionText, head, rows) {
  const caption = table.querySelector('caption');
  while (table.lastChild !== caption) table.removeChild(table.lastChild);
  caption.textContent = captionText;
  const top = table.createTHead().insertRow();
  for (const text of head) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = text;
    top.appendChild(th);
  }
  const body = table.createTBody();
  for (const row of rows) {
    const tr = body.insertRow();
    row.forEach((text, k) => {
      const cell = document.createElement(k === 0 ? 'th' : 'td');
      if (k === 0) cell.scope = 'row';
      ljAppendDisplayText(cell, text);
      tr.appendChild(cell);
    });
  }
}

// A table in a scrolling region of its own, named by its caption, added to `parent`.
function ljNewTable(parent, id) {
  const region = document.createElement('div');
  region.className = 'scroll';
  region.tabIndex = 0;
  region.setAttribute('role', 'region');
  region.setAttribute('aria-labelledby', id + '-caption');
  const table = document.createElement('table');
  table.id = id;
  const caption = document.createElement('caption');
  caption.id = id + '-caption';
  table.appendChild(caption);
  region.appendChild(table);
  parent.appendChild(region);
  return table;
}

// ---- Notes on the input ----

function ljNoteText(note) {
  const names = note.names.join(', ');
  const dependency = 'dependency ' + note.dependency;
  switch (note.code) {
    case 'byte-order-mark': return 'The file starts with a byte order mark, which is part of the first name, ' + names + '.';
    case 'cr-line-ends': return ljCount(note.count) + (note.count === 1 ? ' line ends' : ' lines end') +
        ' in CR: read with LF line ends, the CR is part of the line\u2019s last name.';
    case 'blank-looking-line': return 'The line looks blank but holds blanks or CRs: the tool does not take it for a blank line.';
    case 'empty-decomposition': return 'There is no component: the decomposition is empty.';
    case 'duplicate-component': return 'Component ' + note.component + ' has the same names as the one on line ' + note.earlierLine + '.';
    case 'blank-at-end': return 'The name ' + names + ' has a blank at its start or end, which is part of the name (' +
        (note.component ? 'component ' + note.component : dependency) + ').';
    case 'no-arrow': return 'The line of ' + dependency + ' has no ->: all its names are its right side.';
    case 'empty-side': return 'A side of the -> of ' + dependency + ' holds nothing but blanks.';
    case 'several-arrows': return 'The line of ' + dependency + ' has more than one ->.';
    case 'trivial-dependency': return dependency.replace(/^d/, 'D') + ' is trivial: its right side lies inside its left side.';
    case 'duplicate-dependency': return dependency.replace(/^d/, 'D') + ' has the same sides as the one on line ' + note.earlierLine + '.';
    case 'name-in-no-component': return 'No component holds ' + names + ' (' + dependency + '): ' +
        (note.names.length === 1 ? 'its column is' : 'their columns are') + ' all b' +
        (note.alone ? ', and that alone makes the decomposition lossy.' : '.');
    case 'look-alike-names': return 'The names ' + note.names.map((n, k) => n + ' (line ' + note.nameLines[k] + ')').join(', ') +
        ' look alike but differ, by hidden characters or letter forms.';
    case 'lines-not-read': return ljCount(note.count) + (note.count === 1 ? ' line' : ' lines') + ' with text after the blank line ' +
        'that ends the dependencies ' + (note.count === 1 ? 'is' : 'are') + ' not read' + (note.toEnd ? '.' : ' (counted up to a limit).');
    default: return 'A note of the code ' + note.code + '.';
  }
}

// Notes listed before the others are folded away, so that the report stays near the verdict.
const LJ_NOTES_OPEN = 5;

function ljShowNotes($, notes) {
  let list = $('notes-list');
  list.textContent = '';
  $('notes-rest').textContent = '';
  const shown = notes ? notes.shown : [];
  const shownByCode = {};
  for (const [k, note] of shown.entries()) {
    shownByCode[note.code] = (shownByCode[note.code] || 0) + 1;
    const li = document.createElement('li');
    const where = document.createElement('span');
    where.className = 'note-line';
    where.textContent = note.line === null ? 'The file' : 'Line ' + ljCount(note.line);
    li.appendChild(where);
    li.append(': ');
    ljAppendDisplayText(li, ljNoteText(note));
    const code = document.createElement('code');
    code.className = 'note-code';
    code.textContent = note.code;
    li.append(' ');
    li.appendChild(code);
    list.appendChild(li);
    if (k === LJ_NOTES_OPEN - 1 && shown.length > LJ_NOTES_OPEN) {
      const rest = document.createElement('details');
      const summary = document.createElement('summary');
      summary.textContent = 'The other ' + ljCount(shown.length - LJ_NOTES_OPEN) + ' notes listed';
      rest.appendChild(summary);
      list = rest.appendChild(document.createElement('ul'));
      $('notes-rest').appendChild(rest);
    }
  }
  const more = Object.entries(notes ? notes.counts : {}).filter(([code, n]) => n > (shownByCode[code] || 0))
      .map(([code, n]) => ljCount(n - (shownByCode[code] || 0)) + ' more of ' + code);
  $('notes-more').textContent = more.length ? 'Not listed: ' + more.join('; ') + '.' : '';
  $('notes').hidden = shown.length === 0;
}

// ---- The counterexample as a relation ----

function ljShowInstance($, view, instance) {
  const tables = $('counterexample-tables');
  tables.textContent = '';
  $('counterexample-part').hidden = instance === null;
  if (instance === null) return;
  const uncovered = instance.uncovered.count > 0 ? ' No component holds ' + ljNamesText(instance.uncovered) +
      ', so the all-a tuple has no value there from any projection: those columns alone make it lossy.' : '';
  const said = $('counterexample-said');
  said.textContent = '';
  $('checks-region').hidden = !instance.computed;
  $('counterexample-more').textContent = '';
  if (!instance.computed) {
    // A large lossy chase is read off its fixpoint without building r, which would take as
    // much memory again: the explain command computes no counterexample then.
    ljAppendDisplayText(said, 'r, the final tableau read as a relation, has ' + ljCount(instance.rows) + ' tuples of ' +
        ljCount(instance.columns) + ' attributes: too large to build here, so its projections and the checks on it ' +
        'are not computed. No row of the final tableau is all a, so the join of its ' +
        ljCount(instance.projectionCount) + ' projections holds the all-a tuple, which r lacks.' + uncovered);
    return;
  }
  ljAppendDisplayText(said, 'r is the final tableau read as a relation, one tuple per row. Each dependency holds on r, ' +
      'and each projection of r on a component holds a tuple that is a on all of the component (marked \u201call a\u201d), ' +
      'so the join of the projections holds the all-a tuple (the spurious tuple), which r lacks.' +
      (instance.complete ? ' Each projection lists its tuples by the first row of r that gives them.' : '') + uncovered);
  const none = () => [[], ''];
  if (instance.complete) {
    ljFillTable(ljNewTable(tables, 'relation'), 'r: ' + ljCount(instance.relation.length) + ' tuples',
                instance.names, instance.relation, none, true);
    const cells = instance.spurious.cells.map((c) => c === null ? '\u2013' : c);
    const where = instance.spurious.inR ? 'in r too (row ' + instance.spurious.allARow + ')' : 'in the join, not in r';
    ljFillTable(ljNewTable(tables, 'spurious'), 'The all-a tuple: ' + where, instance.names,
                [{row: 'join', cells: cells}], none, false);
    for (const p of instance.projections) {
      const table = ljNewTable(tables, 'projection-' + p.component);
      const cols = p.columns.names;
      ljFillTable(table, '\u03c0 on row ' + p.component + ': ' + (p.counted ? ljCount(p.tupleCount) +
                  (p.tupleCount === 1 ? ' tuple' : ' tuples') : 'not counted'), cols,
                  p.tuples.map((t) => ({row: t.firstRow, cells: t.cells})), none, true);
    }
  } else {
    const table = ljNewTable(tables, 'projections');
    table.className = 'plain';
    ljFillPlainTable(table, 'The projections of r, the final tableau above',
                     ['component', 'attributes', 'tuples', 'all-a tuple'],
                     instance.projections.map((p) => ['row ' + p.component, ljNamesText(p.columns),
                       p.counted ? ljCount(p.tupleCount) : 'not counted', p.witness && p.witness.row ? 'row ' + p.witness.row : '\u2013']));
  }
  const listed = instance.projections.length < instance.projectionCount
      ? ' The first ' + ljCount(instance.projections.length) + ' of ' + ljCount(instance.projectionCount) + ' projections are shown.' : '';
  $('counterexample-more').textContent = listed;
  const holds = (h) => h === null ? 'not checked (past the work allowed)' : h ? 'yes' : 'no';
  const checks = instance.checks.length < instance.checked
      ? ' (the first ' + ljCount(instance.checks.length) + ')' : '';
  ljFillPlainTable($('checks'), 'The dependencies on r: ' + ljCount(instance.hold) + ' of ' + ljCount(instance.checked) +
                   ' hold' + checks, ['dependency', 'line', 'holds on r'],
                   instance.checks.map((c) => [c.dependency + ': ' + c.text, c.line === null ? '' : String(c.line), holds(c.holds)]));
}

// ---- The two-component test and dependency preservation ----

function ljShowTwoComponents($, two) {
  $('two-part').hidden = !two;
  if (!two) return;
  const holds = two.holdsFirst && two.holdsSecond ? 'R1 and R2' : two.holdsFirst ? 'R1' : two.holdsSecond ? 'R2' : null;
  const said = $('two-said');
  said.textContent = '';
  ljAppendDisplayText(said, 'With two components R1 (row 1, line ' + two.first + ') and R2 (row 2, line ' + two.second +
      '), the decomposition is lossless exactly when the closure of R1 \u2229 R2 holds R1 or R2' +
      (two.uncovered.count > 0 ? ' and the two hold every attribute' : '') + ': ' +
      (two.lossless ? 'here it holds ' + holds + ', so it is lossless.' : 'here it ' +
       (holds ? 'holds ' + holds + ', but ' + ljNamesText(two.uncovered) + ' is in neither' : 'holds neither') + ', so it is lossy.'));
  const rows = [['R1 \u2229 R2', ljNamesText(two.common)], ['(R1 \u2229 R2)+', ljNamesText(two.closure)],
                ['holds R1', two.holdsFirst ? 'yes' : 'no'], ['holds R2', two.holdsSecond ? 'yes' : 'no']];
  if (two.uncovered.count > 0) rows.push(['in neither', ljNamesText(two.uncovered)]);
  ljFillPlainTable($('two'), 'R1 \u2229 R2 and its closure', ['the test', 'here'], rows);
}

function ljShowPreservation($, preservation) {
  $('preservation-part').hidden = !preservation;
  if (!preservation) return;
  const said = $('preservation-said');
  said.textContent = '';
  const notImplied = preservation.notImplied;
  const sizes = preservation.sizes;
  let text;
  if (preservation.outcome === 'skipped') {
    text = 'Not checked: the check would take about ' + ljCount(sizes.estimatedWork) + ' steps, more than the ' +
        ljCount(sizes.budget) + ' allowed.';
  } else if (preservation.outcome === 'stopped') {
    text = 'The check stopped after ' + ljCount(sizes.work) + ' steps, the most allowed; the dependencies found so far ' +
        'that the components do not imply are below.';
  } else if (preservation.preserved) {
    text = 'The decomposition preserves the dependencies: the dependencies that hold within the components imply every one of them.';
  } else {
    text = 'The decomposition does not preserve the dependencies: the dependencies that hold within the components ' +
        'do not imply ' + ljCount(notImplied.length) + (notImplied.length === 1 ? ' of them' : ' of them') + '.';
  }
  ljAppendDisplayText(said, text);
  $('preservation-scroll').hidden = notImplied.length === 0;
  ljFillPlainTable($('preservation'), 'Dependencies not implied',
                   ['dependency', 'line', 'right side not implied'],
                   notImplied.map((n) => [n.dependency + ': ' + n.text, String(n.line), ljNamesText(n.missing)]));
}

/// Shows the analyses of `view` (explanation.js), or none when `view` is null.
function ljShowAnalyses($, view) {
  const analyses = view ? view.analyses : null;
  ljShowNotes($, analyses && analyses.notes);
  ljShowInstance($, view, analyses ? analyses.instance : null);
  ljShowTwoComponents($, analyses && analyses.twoComponents);
  ljShowPreservation($, analyses && analyses.preservation);
}
