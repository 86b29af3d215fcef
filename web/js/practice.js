// Practice mode's part of the page: the student's tableau, the move they
// pick, and what the core answers (lj_practice: the rules live in the C++
// core, explain/practice.h). The page keeps the list of accepted moves and
// sends it whole with each question, so Undo is the list without its last
// move. `ask(moves, request, done)` sends one question to the worker and
// calls done(answer) with the parsed JSON, or done(null) when it failed.
'use strict';

const LJ_PRACTICE_MOVES = 0;
const LJ_PRACTICE_DONE = 1;
const LJ_PRACTICE_LOSSLESS = 2;
const LJ_PRACTICE_LOSSY = 3;

function ljFillSelect(select, labels) {
  select.textContent = '';
  labels.forEach((label, k) => {
    const option = document.createElement('option');
    option.value = String(k + 1);
    ljAppendDisplayText(option, label);
    select.appendChild(option);
  });
}

/// Practice mode on the page; `reveal()` shows the verdict and the explanation.
function ljPracticeView($, ask, reveal) {
  let view = null;
  let moves = [];
  let start = null;  // the starting cells, row by row, to mark what changed

  function showTableau(answer) {
    const last = answer.last && answer.last.applied ? answer.last : null;
    const changedNow = new Set(last ? last.changes.map((c) => c.column - 1) : []);
    const rows = answer.tableau.map((cells, r) => ({row: r + 1, cells: cells}));
    const before = start || answer.tableau;
    ljFillTable($('practice-tableau'), 'Your tableau after ' + ljCount(answer.moves) +
                (answer.moves === 1 ? ' step' : ' steps'), view.names, rows, (r, c) => {
                  if (changedNow.has(c) && last.rows.includes(r + 1) && before[r][c] !== answer.tableau[r][c]) {
                    return [['current'], 'changed by your last step'];
                  }
                  return before[r][c] !== answer.tableau[r][c] ? [['changed'], 'changed'] : [[], ''];
                }, false);  // no row is marked all a: that is for the student to see
  }

  function say(text, refused) {
    const said = $('practice-said');
    said.textContent = '';
    said.className = refused ? 'refused' : '';
    ljAppendDisplayText(said, text);
  }

  function question(list, request, then) {
    ask(list, request, (answer) => {
      if (answer === null) return;
      if (!answer.practice) {
        say(answer.text, true);
        $('practice-move').hidden = true;
        return;
      }
      then(answer);
    });
  }

  function begin(shownView) {
    view = shownView;
    moves = [];
    start = null;
    $('practice').hidden = false;
    $('practice-move').hidden = false;
    $('practice-verdict').hidden = true;
    ljFillSelect($('practice-dependency'), view.dependencies.map((d, k) => (k + 1) + ': ' + d.text + ' (line ' + d.line + ')'));
    const rows = view.start.rows.map((r) => 'row ' + r.row);
    ljFillSelect($('practice-row'), rows);
    ljFillSelect($('practice-other'), rows);
    if (rows.length > 1) $('practice-other').value = '2';
    say(view.dependencies.length === 0 ? 'There is no dependency: press Done.' : 'Pick a dependency and two rows.');
    question([], LJ_PRACTICE_MOVES, (answer) => {
      start = answer.tableau;
      showTableau(answer);
    });
  }

  function apply() {
    const move = ['practice-dependency', 'practice-row', 'practice-other'].map((id) => Number($(id).value));
    if (move.some((n) => !(n > 0))) return;
    question(moves.concat([move]), LJ_PRACTICE_MOVES, (answer) => {
      if (answer.last.applied) moves.push(move);
      say(answer.last.text, !answer.last.applied);
      showTableau(answer);
    });
  }

  function undo() {
    if (moves.length === 0) {
      say('Nothing to undo: this is the starting tableau.', true);
      return;
    }
    moves.pop();
    question(moves, LJ_PRACTICE_MOVES, (answer) => {
      say('Undone: back to the tableau after ' + ljCount(moves.length) + (moves.length === 1 ? ' step.' : ' steps.'));
      showTableau(answer);
    });
  }

  function done() {
    question(moves, LJ_PRACTICE_DONE, (answer) => {
      say(answer.done.text, !answer.done.chased);
      $('practice-verdict').hidden = !answer.done.chased;
      if (answer.done.chased) $('practice-lossless').focus();
    });
  }

  function answerVerdict(request) {
    question(moves, request, (answer) => {
      say(answer.verdict.text, !answer.verdict.right);
      reveal();
    });
  }

  $('practice-apply').addEventListener('click', apply);
  $('practice-undo').addEventListener('click', undo);
  $('practice-done').addEventListener('click', done);
  $('practice-lossless').addEventListener('click', () => answerVerdict(LJ_PRACTICE_LOSSLESS));
  $('practice-lossy').addEventListener('click', () => answerVerdict(LJ_PRACTICE_LOSSY));
  $('practice-reveal').addEventListener('click', () => reveal());
  return {begin: begin, end: () => { view = null; $('practice').hidden = true; }};
}
