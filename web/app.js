// lossless-join in the browser. This script follows Emscripten's loader
// (createLosslessJoinModule) and the shipped examples (LJ_EXAMPLES) in one
// file, and runs in three roles:
// - in a Web Worker, it loads the WebAssembly core and answers each request
//   (a schema file's bytes) with the report and the explanation;
// - in the page, it reads the input as bytes (an opened file as it is, typed
//   text as UTF-8), hands them to the worker and shows what comes back;
// - under Node (the tests), it exports the calls on bytes.
// The worker is replaced when a new check starts before the last one ended,
// and after a failure, so a long chase never freezes the page.
'use strict';

// ---- The calls on bytes, shared by the worker and the tests ----

const LJ_OUT_OF_MEMORY = 'Out of memory!';

// Copies `bytes` into the module's memory, calls `run(pointer, length)`,
// which gives a result of lj_web.cpp, and returns {status, message, data}
// with `data` a Uint8Array of its own.
function ljCall(core, bytes, run) {
  const input = core._malloc(Math.max(bytes.length, 1));
  if (input === 0) return {status: 1, message: LJ_OUT_OF_MEMORY, data: new Uint8Array(0)};
  core.HEAPU8.set(bytes, input);
  const result = run(input, bytes.length);
  core._free(input);
  if (result === 0) return {status: 1, message: LJ_OUT_OF_MEMORY, data: new Uint8Array(0)};
  const start = core._lj_result_data(result);
  const data = core.HEAPU8.slice(start, start + core._lj_result_size(result));
  const answer = {
    status: core._lj_result_status(result),
    message: core.UTF8ToString(core._lj_result_message(result)),
    data: data,
  };
  core._lj_result_free(result);
  return answer;
}

/// The report of lossless-join on `bytes`: what it writes, prints and exits with.
function ljReport(core, bytes, windowsLineEnds) {
  return ljCall(core, bytes, (p, n) => core._lj_report(p, n, windowsLineEnds ? 1 : 0));
}

/// The JSON of lossless-join-explain --json --max-steps `maxSteps` on `bytes` (all steps when
/// `maxSteps` is negative), as bytes; null when the module has no explanation.
function ljExplain(core, bytes, maxSteps, windowsLineEnds) {
  if (typeof core._lj_explain !== 'function') return null;
  return ljCall(core, bytes, (p, n) => core._lj_explain(p, n, maxSteps, windowsLineEnds ? 1 : 0));
}

// ---- The worker ----

// Steps listed in the page at most; the chase's own count is always given.
const LJ_MAX_STEPS = 500;

function workerMain() {
  const ready = createLosslessJoinModule();
  self.onmessage = async (event) => {
    const request = event.data;
    let core;
    try {
      core = await ready;
    } catch (error) {
      self.postMessage({id: request.id, failure: 'The WebAssembly core (lossless-join.wasm) did not load: ' + error});
      return;
    }
    const bytes = new Uint8Array(request.bytes);
    // The report first, so that the verdict shows while the explanation is made.
    const t0 = performance.now();
    const report = ljReport(core, bytes, request.windowsLineEnds);
    const t1 = performance.now();
    self.postMessage({id: request.id, kind: 'report', report: report.data.buffer, status: report.status,
                      message: report.message, ms: t1 - t0}, [report.data.buffer]);
    let explanation = null;
    let note = '';
    const explained = report.status !== 0 ? {status: 1, message: 'the report ended with ' + report.message}
        : ljExplain(core, bytes, LJ_MAX_STEPS, request.windowsLineEnds);
    if (explained === null) {
      note = 'this build has no explanation.';
    } else if (explained.status !== 0) {
      note = explained.message;
    } else {
      try {
        explanation = ljView(JSON.parse(new TextDecoder('utf-8').decode(explained.data)));
      } catch (error) {
        note = 'the explanation could not be read: ' + error.message;
      }
    }
    self.postMessage({id: request.id, kind: 'explanation', explanation: explanation, note: note,
                      outOfMemory: report.message === LJ_OUT_OF_MEMORY || note === LJ_OUT_OF_MEMORY,
                      ms: performance.now() - t1});
  };
}

// ---- What the page shows of an explanation ----

// Columns shown at most when the tableau is larger than the explanation shows in full.
const LJ_MAX_COLUMNS = 40;
const LJ_FULL_CELLS = 2000;

// The cell of a listed row in column `c` (0-based): a row shown in full has
// all its cells, a row of a tableau shown in part only those that differ
// from its other cells, as (column, symbol) entries.
function ljCell(row, c) {
  if (row.cells) return row.cells[c];
  if (!row.entryMap) row.entryMap = new Map(row.entries.map(([column, symbol]) => [column - 1, symbol]));
  return row.entryMap.has(c) ? row.entryMap.get(c) : row.others;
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
    else row.cells.forEach((cell, k) => { if (cell !== 'b' + row.row) picked.add(k); });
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
  return {row: row, cells: columns.map((c) => names.has(explanation.attributes[c].name) ? 'a' : 'b' + row)};
}

function ljStepText(explanation, step) {
  const d = explanation.dependencies[step.dependency - 1];
  const dependency = !d ? 'dependency ' + step.dependency : d.text || d.lhs.join(',') + '->' + d.rhs.join(',');
  return 'Step ' + step.step + ': ' + dependency + ' (line ' + step.line + '): rows ' + step.rows.join(' and ') +
      ' agree on its left side, so in column ' + explanation.attributes[step.column - 1].name + ' ' +
      step.replaced + ' becomes ' + step.by + (step.cells === 1 ? ' (1 cell)' : ' (' + step.cells + ' cells)');
}

// The explanation cut down to what the page shows, made in the worker so
// that a large one never reaches the page whole: the shown columns' names
// and cells, each step's sentence and shown column (-1 when not shown). A
// tableau shown in part lists the rows that matter in the end; the page
// shows those rows at the start and through the steps too.
function ljView(explanation) {
  const rows = explanation.start.complete ? explanation.start.rows : explanation.final.rows;
  const columns = ljShownColumns(explanation, rows);
  const position = new Map(columns.map((c, k) => [c, k]));
  const pick = (row) => ({row: row.row, cells: columns.map((c) => ljCell(row, c))});
  return {
    names: columns.map((c) => explanation.attributes[c].name),
    shownColumns: columns.length,
    rows: explanation.rows,
    columns: explanation.columns,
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
    proof: explanation.proof,
    counterexample: explanation.counterexample,
  };
}

// ---- Showing bytes to a person ----

// The names of control bytes, as shown in the report and read out.
const LJ_CONTROL_NAMES = {0x00: 'NUL', 0x09: 'TAB', 0x0d: 'CR', 0x1a: 'SUB', 0x1b: 'ESC', 0x7f: 'DEL'};

function ljControlName(code) {
  return LJ_CONTROL_NAMES[code] || 'x' + code.toString(16).toUpperCase().padStart(2, '0');
}

// Control bytes as the Unicode control pictures (␀ ␍ ␛ ...), for the text area.
function ljShowControls(text) {
  return text.replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g,
                      (c) => c === '\x7f' ? '\u2421' : String.fromCharCode(0x2400 + c.charCodeAt(0)));
}

// One line's bytes as text: UTF-8 where they are valid UTF-8, else Windows-1250.
function ljDecodeLine(bytes) {
  try {
    return new TextDecoder('utf-8', {fatal: true}).decode(bytes);
  } catch (error) {
    return new TextDecoder('windows-1250').decode(bytes);
  }
}

// Where the lines of `bytes` lie, [start, end) each: LF ends a line (a CR
// before it stays in the line); a last line without LF counts too.
function ljLineRanges(bytes) {
  const ranges = [];
  let start = 0;
  for (let i = bytes.indexOf(0x0a); i >= 0; i = bytes.indexOf(0x0a, start)) {
    ranges.push([start, i]);
    start = i + 1;
  }
  if (start < bytes.length) ranges.push([start, bytes.length]);
  return ranges;
}

// Lines shown at most of an input or a report, and bytes shown at most of
// one line; the rest is counted, so that a large file never floods the page.
const LJ_SHOWN_LINES = 1000;
const LJ_SHOWN_LINE_BYTES = 1000;

// The text of the lines of `bytes` to show, each decoded by itself: the
// first ones and the last `tail`, with null where lines were left out.
function ljShownLines(bytes, tail) {
  const ranges = ljLineRanges(bytes);
  let cut = false;  // some line is shown in part
  const decode = ([start, end]) => {
    if (end - start <= LJ_SHOWN_LINE_BYTES) return ljDecodeLine(bytes.subarray(start, end));
    cut = true;
    return ljDecodeLine(bytes.subarray(start, start + LJ_SHOWN_LINE_BYTES)) + ' … (' +
        (end - start - LJ_SHOWN_LINE_BYTES) + ' more bytes in this line)';
  };
  if (ranges.length <= LJ_SHOWN_LINES + tail) {
    const all = ranges.map(decode);
    return {lines: all, total: ranges.length, cut: cut};
  }
  const lines = ranges.slice(0, LJ_SHOWN_LINES).map(decode);
  lines.push(null);
  for (const r of ranges.slice(ranges.length - tail)) lines.push(decode(r));
  return {lines: lines, total: ranges.length, cut: true};
}

function ljHexToBytes(hex) {
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
  return bytes;
}

// ---- The page ----

function pageMain() {
  const $ = (id) => document.getElementById(id);
  const scriptUrl = document.currentScript ? document.currentScript.src : 'lossless-join.js';
  let worker = null;
  let nextId = 1;
  let pendingId = 0;
  let input = null;  // {bytes, label}: what the next check reads
  let shown = null;  // the last answer: {report, explanation, step}
  let startedAt = 0;  // when the check that is running started

  function startWorker() {
    try {
      worker = new Worker(scriptUrl);
    } catch (error) {
      // Browsers start no worker for a page opened from the disk (file:).
      worker = null;
      showError('The checker could not start: ' + error.message + ' This page must be served by a web ' +
                'server, such as python3 -m http.server in its folder.');
      return false;
    }
    worker.onmessage = (event) => answer(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      failed('The checker stopped: ' + (event.message || 'an error in the worker') + '.');
    };
    return true;
  }

  function failed(text) {
    if (worker) worker.terminate();
    worker = null;
    pendingId = 0;
    showError(text);
    setBusy(false);
    $('status').textContent = 'Not checked.';
  }

  function showError(text) {
    const box = $('error');
    box.textContent = text;
    box.hidden = text === '';
  }

  function setBusy(busy) {
    $('check').disabled = busy;
    document.body.setAttribute('aria-busy', busy ? 'true' : 'false');
    if (busy) $('status').textContent = 'Checking…';
  }

  function check() {
    if (input === null) input = {bytes: new TextEncoder().encode($('schema').value), label: 'the text'};
    // A check still running is abandoned with its worker.
    if (pendingId !== 0 && worker) {
      worker.terminate();
      worker = null;
    }
    showError('');
    if (!worker && !startWorker()) return;
    setBusy(true);
    pendingId = nextId++;
    startedAt = performance.now();
    const copy = input.bytes.slice();
    worker.postMessage({id: pendingId, bytes: copy.buffer, windowsLineEnds: $('crlf').checked},
                       [copy.buffer]);
  }

  function answer(message) {
    if (message.id !== pendingId) return;
    if (message.failure) {
      failed(message.failure);
      return;
    }
    if (message.kind === 'report') {
      const report = new Uint8Array(message.report);
      shown = {report: report, explanation: null, step: 0, reportMs: message.ms};
      if (message.status !== 0) {
        showError('lossless-join: ' + message.message + (message.message === LJ_OUT_OF_MEMORY
            ? ' The input needs more memory than this page may use. The report holds the lines read before.'
            : ''));
      }
      showVerdict(report, message.status === 0);
      showReport($('report'), report);
      $('explanation').hidden = true;
      $('why').textContent = '';
      $('timing').textContent = 'In this browser: the report in ' + message.ms.toFixed(1) + ' ms.';
      $('results').hidden = false;
      $('status').textContent = 'Explaining…';
      return;
    }
    pendingId = 0;
    setBusy(false);
    // The status is read out: it carries the verdict.
    $('status').textContent = 'Checked ' + input.label + ': ' + $('verdict-word').textContent + ', ' +
        $('verdict-meaning').textContent + '.';
    if (message.outOfMemory) {
      // A fresh module starts again from a small memory.
      worker.terminate();
      worker = null;
    }
    shown.explanation = message.explanation;
    showExplanation(message.explanation, message.note);
    $('timing').textContent = 'In this browser: the report in ' + shown.reportMs.toFixed(1) + ' ms' +
        (message.explanation ? ', the explanation in ' + message.ms.toFixed(1) + ' ms' : '') + '; all shown ' +
        (performance.now() - startedAt).toFixed(0) + ' ms after the check began.';
  }

  function showVerdict(report, complete) {
    const verdict = $('verdict');
    // The last line holds the verdict; the report may be long.
    const lossless = complete &&
        new TextDecoder('windows-1250').decode(report.subarray(Math.max(0, report.length - 20))).trimEnd()
            .endsWith('vesztes\u00e9gmentes');
    verdict.className = complete ? (lossless ? 'lossless' : 'lossy') : '';
    $('verdict-word').textContent = complete ? (lossless ? 'vesztes\u00e9gmentes' : 'vesztes\u00e9ges') : 'no verdict';
    $('verdict-meaning').textContent = complete
        ? (lossless ? 'lossless: the decomposition is lossless-join'
                    : 'lossy: the decomposition is not lossless-join')
        : 'the run ended before the verdict';
  }

  // ---- Tableaux and steps ----

  function cellNode(text, classes, note) {
    const td = document.createElement('td');
    td.textContent = text;
    if (text === 'a') classes.push('a');
    td.className = classes.join(' ');
    if (note) {
      const hidden = document.createElement('span');
      hidden.className = 'sr-only';
      hidden.textContent = ' (' + note + ')';
      td.appendChild(hidden);
    }
    return td;
  }

  // Fills `table` with `rows` ([{row, cells}]) under the attribute names.
  // `mark(rowIndex, column)` gives the classes and the spoken note of a cell.
  // A row of a's is marked when the rows are shown with all their columns.
  function fillTable(table, captionText, names, rows, mark) {
    const wholeRows = names.length === shown.explanation.columns;
    const caption = table.querySelector('caption');
    while (table.lastChild !== caption) table.removeChild(table.lastChild);
    caption.textContent = captionText;
    const head = table.createTHead();
    const top = head.insertRow();
    const corner = document.createElement('th');
    corner.scope = 'col';
    corner.textContent = 'row';
    top.appendChild(corner);
    for (const name of names) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.className = 'name';
      th.textContent = name;
      top.appendChild(th);
    }
    const body = table.createTBody();
    rows.forEach((row, index) => {
      const tr = body.insertRow();
      if (wholeRows && row.cells.every((c) => c === 'a')) tr.className = 'all-a';
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = String(row.row);
      tr.appendChild(th);
      row.cells.forEach((cell, column) => {
        const [classes, note] = mark(index, column);
        tr.appendChild(cellNode(cell, classes, note));
      });
    });
  }

  function rowsNote(view, tableau) {
    const parts = [];
    if (!tableau.complete) parts.push(tableau.rows.length + ' rows that matter of ' + view.rows);
    if (view.shownColumns < view.columns) parts.push(view.shownColumns + ' of ' + view.columns + ' columns');
    return parts.length ? ' (' + parts.join('; ') + ')' : '';
  }

  // The listed rows after the first `count` steps: a step replaces its
  // symbol in every row of its column, so each listed row follows from its
  // own starting cells whichever rows are listed.
  function rowsAfter(view, count) {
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

  function showExplanation(view, note) {
    $('explanation').hidden = view === null;
    $('why').textContent = '';
    if (view === null) {
      $('why').textContent = note ? 'No tableaux or steps: ' + note : '';
      return;
    }
    fillTable($('start'), 'Starting tableau: ' + view.rows + (view.rows === 1 ? ' row, ' : ' rows, ') + view.columns +
              (view.columns === 1 ? ' column' : ' columns') + rowsNote(view, view.start),
              view.names, view.start.rows, () => [[], '']);
    fillTable($('final'), 'Final tableau' + rowsNote(view, view.final), view.names, view.final.rows,
              (index, column) => view.final.rows[index].changed.includes(column) ? [['changed'], 'changed'] : [[], '']);
    $('explain-note').textContent = (view.start.complete && view.shownColumns === view.columns ? ''
        : 'The tableau has ' + view.rows * view.columns + ' cells; only the rows and columns that matter are shown. ') +
        'Changed cells are marked.';
    if (view.lossless && view.proof) {
      $('why').textContent = 'Row ' + view.proof.row + ' becomes all a; the steps of the proof (' +
          view.proof.steps.join(', ') + ') are marked in the list of steps.';
    } else if (view.counterexample) {
      $('why').textContent = view.counterexample;
    }
    const proof = new Set(view.lossless && view.proof ? view.proof.steps : []);
    const list = $('steps');
    list.textContent = '';
    view.steps.forEach((step, k) => {
      const li = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = step.text;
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
        : view.stepsShown < view.stepCount ? 'The first ' + view.stepsShown + ' of ' + view.stepCount + ' steps.'
        : view.stepCount + (view.stepCount === 1 ? ' step.' : ' steps.');
    goTo(0);
  }

  // Shows the tableau after step `k` (0: the starting tableau).
  function goTo(k) {
    const view = shown && shown.explanation;
    if (!view) return;
    const count = view.steps.length;
    k = Math.max(0, Math.min(count, k));
    shown.step = k;
    const before = rowsAfter(view, Math.max(0, k - 1));
    const rows = rowsAfter(view, k);
    const startRows = view.start.rows;
    const step = k > 0 ? view.steps[k - 1] : null;
    fillTable($('current'), (k === 0 ? 'Tableau before the first step' : 'Tableau after step ' + k) +
              rowsNote(view, view.start), view.names, rows, (index, column) => {
                if (step && column === step.column && before[index].cells[column] !== rows[index].cells[column]) {
                  return [['current'], 'changed by this step'];
                }
                return startRows[index].cells[column] !== rows[index].cells[column] ? [['changed'], 'changed'] : [[], ''];
              });
    $('position').textContent = count === 0 ? 'No steps' : k === 0 ? 'Before step 1 of ' + count
        : 'After step ' + k + ' of ' + count;
    $('first').disabled = $('prev').disabled = k === 0;
    $('next').disabled = $('last').disabled = k === count;
    $('steps').querySelectorAll('button').forEach((b, i) => {
      if (i === k - 1) b.setAttribute('aria-current', 'step'); else b.removeAttribute('aria-current');
    });
  }

  // The next check reads `bytes`; the text area shows them, or their first
  // lines when there are many (and may then not be edited).
  function useBytes(bytes, label) {
    input = {bytes: bytes, label: label};
    const {lines, total, cut} = ljShownLines(bytes, 0);
    const area = $('schema');
    area.readOnly = cut;
    area.value = lines.filter((l) => l !== null).map(ljShowControls).join('\n') +
        (lines.includes(null) ? '\n… ' + (total - LJ_SHOWN_LINES) + ' more lines' : '');
    $('source').textContent = 'Checking ' + label + ', ' + bytes.length + ' bytes, exactly as stored. ' +
        (cut ? 'It is shown in part (' + total + ' lines); Clear to type instead.'
             : 'Editing the text checks the text instead.');
  }

  function clearInput() {
    input = null;
    const area = $('schema');
    area.readOnly = false;
    area.value = '';
    $('example').value = '';
    $('file').value = '';
    $('source').textContent = 'Type or paste a schema, or open a file.';
    area.focus();
  }

  // The report's lines in `pre`, each control byte as a marked name (CR, NUL).
  function showReport(pre, bytes) {
    pre.textContent = '';
    const controls = /[\u0000-\u0008\u000b-\u001f\u007f]/;
    const {lines, total} = ljShownLines(bytes, 2);
    for (const line of lines) {
      if (line === null) {
        const gap = document.createElement('span');
        gap.className = 'gap';
        gap.textContent = '… ' + (total - LJ_SHOWN_LINES - 2) + ' lines not shown: the download has them all …';
        pre.appendChild(gap);
        pre.appendChild(document.createTextNode('\n'));
        continue;
      }
      let plain = '';
      for (const c of line) {
        if (!controls.test(c)) {
          plain += c;
          continue;
        }
        pre.appendChild(document.createTextNode(plain));
        plain = '';
        const mark = document.createElement('span');
        mark.className = 'control';
        mark.textContent = ljControlName(c.charCodeAt(0));
        pre.appendChild(mark);
      }
      pre.appendChild(document.createTextNode(plain + '\n'));
    }
  }

  function openFile(file) {
    const reader = new FileReader();
    reader.onload = () => {
      const bytes = new Uint8Array(reader.result);
      useBytes(bytes, 'the file ' + file.name);
      check();
    };
    reader.onerror = () => {
      input = null;
      showError('File read error! The file ' + file.name + ' could not be read' +
                (reader.error ? ': ' + reader.error.message : '.'));
    };
    reader.readAsArrayBuffer(file);
  }

  function download() {
    if (!shown) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([shown.report], {type: 'application/octet-stream'}));
    link.download = 'report.txt';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  for (const example of LJ_EXAMPLES) {
    const option = document.createElement('option');
    option.value = example.name;
    option.textContent = example.name;
    $('example').appendChild(option);
  }
  $('example').addEventListener('change', () => {
    const example = LJ_EXAMPLES.find((e) => e.name === $('example').value);
    if (!example) return;
    const bytes = ljHexToBytes(example.hex);
    useBytes(bytes, 'the example ' + example.name);
    check();
  });
  $('file').addEventListener('change', () => {
    if ($('file').files.length > 0) openFile($('file').files[0]);
  });
  $('schema').addEventListener('input', () => {
    input = null;
    $('example').value = '';
    $('source').textContent = 'Checking the text above, as UTF-8.';
  });
  $('schema').addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      check();
    }
  });
  $('check').addEventListener('click', check);
  $('clear').addEventListener('click', clearInput);
  $('crlf').addEventListener('change', () => { if (shown) check(); });
  $('download').addEventListener('click', download);
  $('first').addEventListener('click', () => goTo(0));
  $('prev').addEventListener('click', () => goTo(shown.step - 1));
  $('next').addEventListener('click', () => goTo(shown.step + 1));
  $('last').addEventListener('click', () => goTo(Infinity));
  $('explanation').addEventListener('keydown', (event) => {
    if (!shown || event.target.tagName === 'SELECT') return;
    if (event.key === 'ArrowRight') goTo(shown.step + 1);
    else if (event.key === 'ArrowLeft') goTo(shown.step - 1);
    else return;
    event.preventDefault();
  });
  startWorker();
}

if (typeof document !== 'undefined') {
  pageMain();
} else if (typeof importScripts === 'function') {
  workerMain();
} else if (typeof module === 'object' && module.exports) {
  module.exports = {createLosslessJoinModule, ljReport, ljExplain};
}
