// The page: reads the input as bytes (an opened file or a link's schema as
// it is, typed text as UTF-8), hands them to the worker (lossless-join.js)
// and shows what comes back. One check runs at a time: a new check, Cancel
// and Clear end the worker of the one running, so a long chase never holds
// the page, and Cancel leaves the page as it was before the check. The
// input is kept in the address's fragment (link.js) when it fits. The view
// options (symbols, columns) are the explain command's: a change checks the
// input again with them, and the LaTeX is the command's with the same ones.
'use strict';

function pageMain() {
  const $ = (id) => document.getElementById(id);
  const scriptUrl = new URL('lossless-join.js', document.currentScript ? document.currentScript.src : location.href).href;
  let worker = null;
  let nextId = 1;
  let input = null;    // {bytes, label}: what the next check reads
  let running = null;  // the check or question under way: {id, kind, label, startedAt, ...}
  let shown = null;    // what the page shows: {report, explanation, label, bytes, windowsLineEnds}
  let practised = false;  // practice mode was on for what is shown
  const explanation = ljExplanationView($);
  const practice = ljPracticeView($, askPractice, reveal);

  function startWorker() {
    const served = ' This page must be served by a web server, such as python3 -m http.server in its folder.';
    // Browsers start no worker for a page opened from the disk, or start one that never loads.
    if (location.protocol === 'file:') {
      showError('The checker could not start: the page was opened from the disk.' + served);
      return false;
    }
    try {
      worker = new Worker(scriptUrl);
    } catch (error) {
      worker = null;
      showError('The checker could not start: ' + error.message + served);
      return false;
    }
    worker.onmessage = (event) => answer(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      failed('The checker stopped: ' + (event.message || 'an error in the worker') + '.');
    };
    return true;
  }

  function stopWorker() {
    if (worker) worker.terminate();
    worker = null;
  }

  // Ends what is running; the page keeps what it shows.
  function stopRunning() {
    if (!running) return;
    stopWorker();
    clearInterval(running.timer);
    running = null;
    setBusy(false);
  }

  function failed(text) {
    const what = running;
    stopRunning();
    showError(text);
    $('status').textContent = what && what.kind === 'practice' ? 'The question was not answered.' : 'Not checked.';
  }

  function showError(text) {
    const box = $('error');
    box.textContent = text;
    box.hidden = text === '';
  }

  function setBusy(busy) {
    // Cancel takes Check's place while a check runs, and the focus with it: nothing moves.
    const focused = document.activeElement;
    $('check').disabled = busy;
    $('check').classList.toggle('idle', busy);
    $('cancel').classList.toggle('idle', !busy);
    if (busy && focused === $('check')) $('cancel').focus();
    if (!busy && focused === $('cancel')) $('check').focus();
    $('elapsed').textContent = '';
    document.body.setAttribute('aria-busy', busy ? 'true' : 'false');
    // What is shown belongs to the last input until the new check ends.
    $('results').classList.toggle('stale', busy);
    $('results').inert = busy;
  }

  function post(request, transfer) {
    if (!worker && !startWorker()) return false;
    request.id = nextId++;
    running = Object.assign({startedAt: performance.now(), previousStatus: $('status').textContent}, request);
    worker.postMessage(request, transfer);
    return true;
  }

  // The explain command's words for the view chosen: none for its defaults. Practice mode's
  // tableau is the core's, in the default view, so practice takes the defaults.
  function viewOptions() {
    if ($('practise').checked) return '';
    return ($('notation').value === 'textbook' ? ' --notation textbook' : '') +
        ($('columns').value === 'bytes' ? ' --columns bytes' : '');
  }

  function showViewOptions(options) {
    $('notation').value = options.includes('--notation textbook') ? 'textbook' : 'rows';
    $('columns').value = options.includes('--columns bytes') ? 'bytes' : 'file';
  }

  // `again`: the same input checked again for a new view, from a control among the results,
  // which keeps the focus and the scroll.
  function check(again) {
    // Text changed in any way since the bytes were shown is checked as text.
    if (input !== null && $('schema').value !== input.shownText) input = null;
    if (input === null) {
      if ($('schema').value === '') {
        stopRunning();
        showError('');
        $('status').textContent = 'Nothing to check: type or paste a schema, choose an example or open a file.';
        $('schema').focus();
        return;
      }
      input = {bytes: new TextEncoder().encode($('schema').value), label: 'the text', shownText: $('schema').value};
    }
    stopRunning();
    showError('');
    const copy = input.bytes.slice();
    const checked = {bytes: input.bytes, label: input.label, windowsLineEnds: $('crlf').checked,
                     options: viewOptions(), again: again === true ? document.activeElement : null};
    if (!post({kind: 'check', bytes: copy.buffer, windowsLineEnds: checked.windowsLineEnds, options: checked.options},
              [copy.buffer])) {
      return;
    }
    running.checked = checked;
    checked.input = input;
    checked.field = {value: $('schema').value, readOnly: $('schema').readOnly, source: $('source').textContent,
                     example: $('example').value};
    setBusy(true);
    $('status').textContent = 'Checking ' + checked.label + '…' +
        (shown ? ' What is shown below is of the last input until the check ends.' : '');
    running.timer = setInterval(() => {
      $('elapsed').textContent = ((performance.now() - running.startedAt) / 1000).toFixed(1) + ' s';
    }, 100);
  }

  // Cancel: the worker ends and the page is as it was before the check, the input that
  // gave what is shown included.
  function cancel() {
    if (!running) return;
    const previous = running.previousStatus;
    stopRunning();
    if (shown) {
      const area = $('schema');
      input = shown.input;
      area.value = shown.field.value;
      area.readOnly = shown.field.readOnly;
      $('source').textContent = shown.field.source;
      $('example').value = shown.field.example;
      showViewOptions(shown.options);
      fitTextArea();
    }
    $('status').textContent = 'Check cancelled. ' + (previous ? 'Still shown: ' + previous : '');
  }

  function answer(message) {
    if (!running || message.id !== running.id) return;
    if (message.failure && message.kind !== 'practice') {
      failed(message.failure);
      return;
    }
    if (message.kind === 'practice' || message.kind === 'latex') {
      const done = running.done;
      stopRunning();
      if (message.failure) showError('lossless-join: ' + message.failure);
      done(message.failure ? null : message.practice || message.text);
      return;
    }
    if (message.kind === 'report') {
      // Held until the explanation comes, so that Cancel can leave the page as it was.
      running.report = message;
      $('status').textContent = 'Checking ' + running.checked.label + ': the report is made; explaining the steps…';
      return;
    }
    const {checked, report} = running;
    const ms = performance.now() - running.startedAt;
    stopRunning();
    if (message.outOfMemory) stopWorker();  // a fresh module starts again from a small memory
    showAnswer(checked, report, message, ms);
  }

  function showAnswer(checked, report, explained, ms) {
    const bytes = new Uint8Array(report.report);
    shown = {report: bytes, explanation: explained.explanation, label: checked.label, bytes: checked.bytes,
             windowsLineEnds: checked.windowsLineEnds, input: checked.input, field: checked.field,
             options: checked.options};
    if (report.status !== 0) {
      showError('lossless-join: ' + report.message + (report.message === LJ_OUT_OF_MEMORY
          ? ' The input needs more memory than this page may use. The report holds the lines read before.'
          : ''));
    }
    showVerdict(bytes, report.status === 0);
    showReport($('report'), bytes);
    showHint(checked);
    explanation.show(explained.explanation, explained.note);
    $('timing').textContent = 'In this browser: the report in ' + report.ms.toFixed(1) + ' ms' +
        (explained.explanation ? ', the explanation in ' + explained.ms.toFixed(1) + ' ms' : '') +
        '; all shown ' + ms.toFixed(0) + ' ms after the check began.';
    keepInAddress(checked);
    $('link').hidden = true;
    $('link-said').textContent = '';
    forgetLatex();
    practised = $('practise').checked && explained.explanation !== null;
    showViewOptions(checked.options);
    $('notation').disabled = $('columns').disabled = practised;
    $('view-said').textContent = practised ? 'Practice mode uses a, b1 and the file\u2019s order: untick it to change them.' : '';
    $('results').hidden = practised;
    $('skip').textContent = 'Skip to the results';
    if (practised) {
      $('status').textContent = 'Checked ' + checked.label + ': practise the chase below; the verdict is ' +
          'shown once you answer.';
      practice.begin(explained.explanation);
      bringIntoView($('practice'), $('practice-tableau'));
      return;
    }
    practice.end();
    // The status is read out: it carries the verdict.
    $('status').textContent = 'Checked ' + checked.label + ': ' + $('verdict-word').textContent + ', ' +
        $('verdict-meaning').textContent + '.';
    // A new view stays where the reader is, the focus on the control that asked for it (which
    // the results' inert time took it from).
    if (checked.again) {
      if (checked.again.isConnected && document.activeElement !== checked.again) checked.again.focus();
      return;
    }
    bringIntoView($('results'), $('verdict'));
  }

  // On a small screen the answer is below the input: its section is scrolled into view when
  // `mark` (the verdict) is not in view.
  // Measured in the next frame, whose layout is made anyway, rather than forcing one now.
  function bringIntoView(section, mark) {
    requestAnimationFrame(() => {
      const where = mark.getBoundingClientRect();
      if (where.bottom > window.innerHeight || where.top < 0) section.scrollIntoView({block: 'start'});
    });
  }

  function reveal() {
    $('results').hidden = false;
    $('status').textContent = 'Checked ' + shown.label + ': ' + $('verdict-word').textContent + ', ' +
        $('verdict-meaning').textContent + '.';
  }

  function askPractice(moves, request, done) {
    if (!shown || (running && running.kind === 'check')) return;  // a check runs: it comes first
    stopRunning();
    const copy = shown.bytes.slice();
    if (!post({kind: 'practice', bytes: copy.buffer, windowsLineEnds: shown.windowsLineEnds, moves: moves,
               request: request}, [copy.buffer])) {
      return;
    }
    running.done = done;
  }

  // ---- The LaTeX: the command's with the view shown and the steps listed, made when asked ----

  function latexOptions() {
    return $('latex-form').value + ' --max-steps ' + LJ_MAX_STEPS + shown.options;
  }

  function forgetLatex() {
    $('latex').hidden = true;
    $('latex').value = '';
    $('latex-copy').hidden = true;
    $('latex-command').hidden = true;
    $('latex-said').textContent = '';
  }

  function makeLatex() {
    if (!shown || (running && running.kind === 'check')) return;
    stopRunning();
    const options = latexOptions();
    const copy = shown.bytes.slice();
    if (!post({kind: 'latex', bytes: copy.buffer, windowsLineEnds: shown.windowsLineEnds, options: options},
              [copy.buffer])) {
      return;
    }
    $('latex-said').textContent = 'Writing the LaTeX…';
    running.done = (text) => {
      if (text === null) {
        $('latex-said').textContent = 'No LaTeX.';
        return;
      }
      const area = $('latex');
      area.value = text;
      area.hidden = false;
      $('latex-copy').hidden = false;
      $('latex-command').hidden = false;
      const command = document.createElement('code');
      command.textContent = 'lossless-join-explain' + (shown.windowsLineEnds ? '.exe ' : ' ') + options + ' SCHEMA';
      $('latex-command').textContent = 'The same as ';
      $('latex-command').append(command, ' (' + ljCount(text.length) + ' characters).');
      $('latex-said').textContent = '';
    };
  }

  function copyLatex() {
    const area = $('latex');
    area.select();
    const said = $('latex-said');
    const copied = () => { said.textContent = 'LaTeX copied.'; };
    const notCopied = () => { said.textContent = 'Copy the LaTeX below (it is selected).'; };
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(area.value).then(copied, notCopied);
    else notCopied();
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

  // A hint where the verdict may surprise: Windows line ends read as Linux reads them, an
  // empty input.
  function showHint(checked) {
    const hint = $('hint');
    hint.textContent = '';
    if (checked.bytes.length === 0) {
      hint.textContent = 'The input is empty: an empty decomposition has no rows, so no row can become all a.';
    } else if (!checked.windowsLineEnds && ljHasCrLf(checked.bytes)) {
      hint.append('This input has Windows line ends (CR LF). lossless-join on Linux reads the ');
      hint.appendChild(ljControlNode(0x0d));
      hint.append(' before each line end as part of the line\u2019s last name, so those names differ from ' +
                  'the same names elsewhere. Tick \u201cWindows line ends\u201d to read it as ' +
                  'lossless-join.exe does.');
    }
    hint.hidden = hint.textContent === '';
  }

  // The next check reads `bytes`; the text area shows them, or their first
  // lines when there are many, and may then not be edited: neither when
  // they hold control bytes, which typing could not give back.
  function useBytes(bytes, label) {
    input = {bytes: bytes, label: label};
    const {lines, total, cut} = ljShownLines(bytes, 0);
    const area = $('schema');
    const shownLines = lines.filter((l) => l !== null);
    const controls = shownLines.some((l) => LJ_CONTROLS.test(l));
    area.readOnly = cut || controls;
    area.value = shownLines.map(ljShowControls).join('\n') +
        (lines.includes(null) ? '\n… ' + ljCount(total - LJ_SHOWN_LINES) + ' more lines' : '');
    input.shownText = area.value;
    fitTextArea();
    $('source').textContent = 'Checking ' + label + ', ' + ljCount(bytes.length) + ' bytes, exactly as stored. ' +
        (cut ? 'It is shown in part (' + ljCount(total) + ' lines); Clear to type instead.'
         : controls ? 'Control bytes are shown by name, as \u2039CR\u203a; Clear to type instead.'
         : 'Editing the text checks the text instead.');
  }

  // The text area grows with its lines, from 6 to 20.
  function fitTextArea() {
    const area = $('schema');
    area.rows = Math.max(6, Math.min(20, area.value.split('\n').length + 1));
  }

  function clearInput() {
    stopRunning();
    input = null;
    shown = null;
    const area = $('schema');
    area.readOnly = false;
    area.value = '';
    fitTextArea();
    $('example').value = '';
    $('file').value = '';
    $('results').hidden = true;
    practice.end();
    showError('');
    $('status').textContent = '';
    $('skip').textContent = 'Skip to the schema';
    $('source').textContent = 'Type or paste a schema, or open a file.';
    keepInAddress(null);
    area.focus();
  }

  // The report's lines in `pre`, each control byte as a marked name (CR, NUL).
  function showReport(pre, bytes) {
    pre.textContent = '';
    const {lines, total} = ljShownLines(bytes, 2);
    for (const line of lines) {
      if (line === null) {
        const gap = document.createElement('span');
        gap.className = 'gap';
        gap.textContent = '… ' + ljCount(total - LJ_SHOWN_LINES - 2) + ' lines not shown: the download has them all …';
        pre.appendChild(gap);
        pre.appendChild(document.createTextNode('\n'));
        continue;
      }
      ljAppendBytesText(pre, line + '\n');
    }
  }

  function openFile(file) {
    const reader = new FileReader();
    reader.onload = () => {
      useBytes(new Uint8Array(reader.result), 'the file ' + file.name);
      check();
    };
    reader.onerror = () => {
      input = null;
      showError('File read error! The file ' + file.name + ' could not be read' +
                (reader.error ? ': ' + reader.error.message : '.'));
    };
    reader.readAsArrayBuffer(file);
    // The control keeps no choice, so that choosing the same file again reads it again.
    $('file').value = '';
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

  // ---- The link ----

  // The address holds the input shown when it fits in a link, else no input.
  function keepInAddress(checked) {
    const fragment = checked && ljLinkFragment(checked.bytes, checked.windowsLineEnds, $('practise').checked,
                                               checked.options);
    const address = location.pathname + location.search + (fragment ? '#' + fragment : '');
    if (address !== location.pathname + location.search + location.hash) history.replaceState(null, '', address);
  }

  function copyLink() {
    if (!shown) return;
    const fragment = ljLinkFragment(shown.bytes, shown.windowsLineEnds, practised, shown.options);
    const said = $('link-said');
    if (!fragment) {
      $('link').hidden = true;
      said.textContent = 'This input is too long for a link: its ' + ljCount(shown.bytes.length) + ' bytes need ' +
          ljCount(Math.ceil(shown.bytes.length / 3) * 4) + ' characters, and a link holds at most ' +
          ljCount(LJ_MAX_FRAGMENT) + '. Send the file instead.';
      return;
    }
    const url = location.href.replace(/#.*$/, '') + '#' + fragment;
    const field = $('link');
    field.hidden = false;
    field.value = url;
    field.select();
    const copied = () => { said.textContent = 'Link copied: it opens this page with this input checked.'; };
    const notCopied = () => { said.textContent = 'Copy the link above (it is selected).'; };
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(url).then(copied, notCopied);
    else notCopied();
  }

  // A link's input is checked as soon as the page opens; a broken one leaves the page empty.
  function openFragment() {
    const linked = ljParseFragment(location.hash);
    if (linked === null) return;
    if (linked.error) {
      clearInput();
      showError('This link holds no schema that the page can read: ' + linked.error + '. Ask for the ' +
                'link again, or open the schema file itself.');
      return;
    }
    $('crlf').checked = linked.windowsLineEnds;
    $('practise').checked = linked.practise;
    showViewOptions(linked.options);
    $('example').value = '';
    useBytes(linked.bytes, 'the schema in the link');
    check();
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
    useBytes(ljHexToBytes(example.hex), 'the example ' + example.name);
    check();
  });
  $('file').addEventListener('change', () => {
    if ($('file').files.length > 0) openFile($('file').files[0]);
  });
  $('schema').addEventListener('input', () => {
    input = null;
    $('example').value = '';
    fitTextArea();
    $('source').textContent = 'Checking the text above, as UTF-8.';
  });
  $('schema').addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      check();
    }
  });
  $('check').addEventListener('click', check);
  $('cancel').addEventListener('click', cancel);
  $('clear').addEventListener('click', clearInput);
  $('crlf').addEventListener('change', () => { if (shown) check(); });
  $('practise').addEventListener('change', () => {
    if (!shown || !shown.explanation) return;
    if (shown.options !== '' || (!$('practise').checked && viewOptions() !== '')) {
      check();  // practice takes the default view, the explanation the one chosen
      return;
    }
    practised = $('practise').checked;
    $('results').hidden = practised;
    if (practised) practice.begin(shown.explanation); else practice.end();
    keepInAddress(shown);
  });
  $('download').addEventListener('click', download);
  for (const id of ['notation', 'columns']) $(id).addEventListener('change', () => { if (shown) check(true); });
  $('latex-form').addEventListener('change', forgetLatex);
  $('latex-make').addEventListener('click', makeLatex);
  $('latex-copy').addEventListener('click', copyLatex);
  $('copy-link').addEventListener('click', copyLink);
  $('skip').addEventListener('click', (event) => {
    event.preventDefault();
    const target = !$('results').hidden ? $('results') : !$('practice').hidden ? $('practice') : $('schema');
    target.focus();
    target.scrollIntoView({block: 'start'});
  });
  window.addEventListener('hashchange', openFragment);
  startWorker();
  openFragment();
}
