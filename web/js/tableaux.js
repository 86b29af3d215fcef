// The page's views of an explanation: the starting and final tableaux, the
// steps of the chase and the tableau after each, with the legend's marks
// (changed by the chase, changed by the step shown, a row of a alone).
'use strict';

// A distinguished symbol: `a`, or `a<j>` in the textbook notation.
function ljIsA(symbol) {
  return /^a[0-9]*$/.test(symbol);
}

function ljCellNode(text, classes, note) {
  const td = document.createElement('td');
  td.textContent = text;
  if (ljIsA(text)) classes.push('a');
  td.className = classes.join(' ');
  if (note) {
    const hidden = document.createElement('span');
    hidden.className = 'sr-only';
    hidden.textContent = ' (' + note + ')';
    td.appendChild(hidden);
  }
  return td;
}

function ljHeaderRow(head, names) {
  const top = head.insertRow();
  const corner = document.createElement('th');
  corner.scope = 'col';
  corner.textContent = 'row';
  top.appendChild(corner);
  for (const name of names) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.className = 'name';
    ljAppendDisplayText(th, name);
    top.appendChild(th);
  }
}

/// Fills `table` with `rows` ([{row, cells}]) under the attribute names. `mark(rowIndex,
/// column)` gives the classes and the spoken note of a cell. When `wholeRows` (every column
/// is shown), a row of a alone is marked in its header and its fill.
function ljFillTable(table, captionText, names, rows, mark, wholeRows) {
  const caption = table.querySelector('caption');
  while (table.lastChild !== caption) table.removeChild(table.lastChild);
  caption.textContent = captionText;
  ljHeaderRow(table.createTHead(), names);
  const body = table.createTBody();
  rows.forEach((row, index) => {
    const tr = body.insertRow();
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = String(row.row);
    tr.appendChild(th);
    if (wholeRows && row.cells.every(ljIsA)) {
      tr.className = 'all-a';
      const badge = document.createElement('span');
      badge.className = 'all-a-badge';
      badge.textContent = 'all a';
      th.appendChild(badge);
    }
    row.cells.forEach((cell, column) => {
      const [classes, note] = mark(index, column);
      tr.appendChild(ljCellNode(cell, classes, note));
    });
  });
}

// The listed rows after the first `count` steps: a step replaces its
// symbol in every row of its column, so each listed row follows from its
// own starting cells whichever rows are listed.
function ljRowsAfter(view, count) {
  const rows = view.start.rows.map((r) => ({row: r.row, cells: r.cells.slice()}));
  for (let k = 0; k < count; ++k) {
    const step = view.steps[k];
    if (step.column < 0) continue;
    for (const row of rows) {
      if (row.cells[step.column] === step.replaced) row.cells[step.column] = step.by;
    }
  }
  return rows;
}

function ljRowsNote(view, tableau) {
  const parts = [];
  if (!tableau.complete) parts.push(ljCount(tableau.rows.length) + ' rows that matter of ' + ljCount(view.rows));
  if (view.shownColumns < view.columns) parts.push(ljCount(view.shownColumns) + ' of ' + ljCount(view.columns) + ' columns');
  return parts.length ? ' (' + parts.join('; ') + ')' : '';
}

// "Row 1 becomes all a ...": the proof's size, never its list of steps.
function ljWhyText(view) {
  if (!view.lossless || !view.proof) return view.counterexample || '';
  const {row, size, listed} = view.proof;
  const steps = (n) => ljCount(n) + (n === 1 ? ' step' : ' steps');
  let text = 'Row ' + row + ' becomes all a, so the decomposition is lossless. ';
  if (size === 0) return text + 'It is all a from the start.';
  text += 'The proof takes ' + steps(size) + ' of the chase\u2019s ' + ljCount(view.stepCount) + '; ';
  if (listed.length === size) return text + 'they are marked \u201cproof\u201d in the list of steps.';
  return text + 'the list shows the first ' + steps(view.stepsShown) + ', which hold ' + ljCount(listed.length) +
      ' of them, marked \u201cproof\u201d.';
}

/// The explanation's part of the page; `$` finds an element by id.
function ljExplanationView($) {
  let view = null;
  let position = 0;
  // Positions 0 to steps.length, and one more for the final tableau when the list of steps
  // is cut short.
  const lastPosition = () => view.steps.length + (view.stepsShown < view.stepCount ? 1 : 0);
  const wholeRows = () => view.shownColumns === view.columns;

  function fillSteps() {
    const proof = new Set(view.proof ? view.proof.listed : []);
    const list = $('steps');
    list.textContent = '';
    view.steps.forEach((step, k) => {
      const li = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      ljAppendDisplayText(button, step.text);
      if (proof.has(step.step)) {
        li.className = 'proof';
        const badge = document.createElement('span');
        badge.className = 'badge';
        badge.textContent = 'proof';
        button.appendChild(badge);
      }
      button.addEventListener('click', () => goTo(k + 1));
      li.appendChild(button);
      list.appendChild(li);
    });
    $('steps-note').textContent = view.stepCount === 0 ? 'The chase changes nothing.'
        : view.stepsShown < view.stepCount ? 'The first ' + ljCount(view.stepsShown) + ' of ' +
          ljCount(view.stepCount) + ' steps are listed; Last step shows the final tableau.'
        : ljCount(view.stepCount) + (view.stepCount === 1 ? ' step.' : ' steps.');
  }

  function show(shownView, note) {
    view = shownView;
    $('explanation').hidden = view === null;
    $('why').textContent = '';
    ljShowAnalyses($, view);
    if (view === null) {
      $('why').textContent = note ? 'No tableaux or steps: ' + note : '';
      return;
    }
    ljFillTable($('start'), 'Starting tableau: ' + ljCount(view.rows) + (view.rows === 1 ? ' row, ' : ' rows, ') +
                ljCount(view.columns) + (view.columns === 1 ? ' column' : ' columns') + ljRowsNote(view, view.start),
                view.names, view.start.rows, () => [[], ''], wholeRows());
    ljFillTable($('final'), 'Final tableau' + ljRowsNote(view, view.final), view.names, view.final.rows,
                (index, column) => view.final.rows[index].changed.includes(column) ? [['changed'], 'changed'] : [[], ''],
                wholeRows());
    $('explain-note').textContent = view.start.complete && wholeRows() ? ''
        : 'The tableau has ' + ljCount(view.rows * view.columns) + ' cells; only the rows and columns that matter are shown.';
    ljAppendDisplayText($('why'), ljWhyText(view));
    // The legend's symbols in the notation shown.
    const textbook = view.notation === 'textbook';
    document.querySelectorAll('ul.legend .swatch').forEach((swatch) => {
      swatch.textContent = swatch.classList.contains('all-a') ? (textbook ? 'a1' : 'a') : textbook ? 'b12' : 'b1';
    });
    fillSteps();
    goTo(0);
  }

  function showFinal() {
    ljFillTable($('current'), 'Final tableau, after all ' + ljCount(view.stepCount) + ' steps' + ljRowsNote(view, view.final),
                view.names, view.final.rows,
                (index, column) => view.final.rows[index].changed.includes(column) ? [['changed'], 'changed'] : [[], ''],
                wholeRows());
  }

  function showAfter(k) {
    const before = ljRowsAfter(view, Math.max(0, k - 1));
    const rows = ljRowsAfter(view, k);
    const step = k > 0 ? view.steps[k - 1] : null;
    ljFillTable($('current'), (k === 0 ? 'Tableau before the first step' : 'Tableau after step ' + ljCount(k)) +
                ljRowsNote(view, view.start), view.names, rows, (index, column) => {
                  if (step && column === step.column && before[index].cells[column] !== rows[index].cells[column]) {
                    return [['current'], 'changed by this step'];
                  }
                  return view.start.rows[index].cells[column] !== rows[index].cells[column] ? [['changed'], 'changed'] : [[], ''];
                }, wholeRows());
  }

  function setDisabled(id, disabled) {
    // aria-disabled, not disabled: a focused button keeps the focus at either end.
    $(id).setAttribute('aria-disabled', disabled ? 'true' : 'false');
  }

  // Shows the tableau after step `k` (0: the starting tableau; lastPosition(): the end).
  function goTo(k) {
    if (!view) return;
    const last = lastPosition();
    position = Math.max(0, Math.min(last, k));
    const count = view.steps.length;
    if (position > count) showFinal(); else showAfter(position);
    $('position').textContent = view.stepCount === 0 ? 'No steps'
        : position === 0 ? 'Before step 1 of ' + ljCount(view.stepCount)
        : position > count ? 'After all ' + ljCount(view.stepCount) + ' steps'
        : 'After step ' + ljCount(position) + ' of ' + ljCount(view.stepCount);
    setDisabled('first', position === 0);
    setDisabled('prev', position === 0);
    setDisabled('next', position === last);
    setDisabled('last', position === last);
    $('steps').querySelectorAll('button').forEach((b, i) => {
      if (i === position - 1) b.setAttribute('aria-current', 'step'); else b.removeAttribute('aria-current');
    });
  }

  const move = (id, target) => {
    $(id).addEventListener('click', () => { if (view) goTo(target()); });
  };
  move('first', () => 0);
  move('prev', () => position - 1);
  move('next', () => position + 1);
  move('last', () => Infinity);
  $('explanation').addEventListener('keydown', (event) => {
    if (!view || event.target.tagName === 'SELECT') return;
    if (event.key === 'ArrowRight') goTo(position + 1);
    else if (event.key === 'ArrowLeft') goTo(position - 1);
    else return;
    event.preventDefault();
  });
  return {show: show, position: () => position};
}
