// The worker: loads the WebAssembly core and answers each request of the
// page. A check ({kind: 'check', bytes, windowsLineEnds, options}) is
// answered twice: the report as soon as it is made, then the explanation's
// view, made with the explain command's view options (`options`, such as
// "--notation textbook"). A LaTeX request ({kind: 'latex', bytes,
// windowsLineEnds, options}) is answered with the text that the command
// writes with those options. A practice
// request ({kind: 'practice', bytes, windowsLineEnds, moves, request}) is
// answered with practice mode's JSON, parsed. The page ends the worker to
// cancel a request, so nothing here needs to stop by itself.
'use strict';

function ljParse(result) {
  return JSON.parse(new TextDecoder('utf-8').decode(result.data));
}

function ljAnswerCheck(core, request) {
  const bytes = new Uint8Array(request.bytes);
  const t0 = performance.now();
  const report = ljReport(core, bytes, request.windowsLineEnds);
  const t1 = performance.now();
  self.postMessage({id: request.id, kind: 'report', report: report.data.buffer, status: report.status,
                    message: report.message, ms: t1 - t0}, [report.data.buffer]);
  let explanation = null;
  let note = '';
  const explained = report.status !== 0 ? {status: 1, message: 'the report ended with ' + report.message}
      : request.options ? ljExplainOptions(core, bytes, '--json --max-steps ' + LJ_MAX_STEPS + ' ' + request.options,
                                           request.windowsLineEnds)
      : ljExplain(core, bytes, LJ_MAX_STEPS, request.windowsLineEnds);
  if (explained === null) {
    note = 'this build has no explanation.';
  } else if (explained.status !== 0) {
    note = explained.message;
  } else {
    try {
      explanation = ljView(ljParse(explained));
    } catch (error) {
      note = 'the explanation could not be read: ' + error.message;
    }
  }
  self.postMessage({id: request.id, kind: 'explanation', explanation: explanation, note: note,
                    outOfMemory: report.message === LJ_OUT_OF_MEMORY || note === LJ_OUT_OF_MEMORY,
                    ms: performance.now() - t1});
}

function ljAnswerPractice(core, request) {
  const answer = ljPractice(core, new Uint8Array(request.bytes), request.windowsLineEnds, request.moves,
                            request.request);
  if (answer === null || answer.status !== 0) {
    self.postMessage({id: request.id, kind: 'practice',
                      failure: answer ? answer.message : 'this build has no practice mode.'});
    return;
  }
  self.postMessage({id: request.id, kind: 'practice', practice: ljParse(answer)});
}

function ljAnswerLatex(core, request) {
  const answer = ljExplainOptions(core, new Uint8Array(request.bytes), request.options, request.windowsLineEnds);
  if (answer === null || answer.status !== 0) {
    self.postMessage({id: request.id, kind: 'latex', failure: answer ? answer.message : 'this build has no LaTeX.'});
    return;
  }
  self.postMessage({id: request.id, kind: 'latex', text: new TextDecoder('utf-8').decode(answer.data)});
}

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
    if (request.kind === 'practice') ljAnswerPractice(core, request);
    else if (request.kind === 'latex') ljAnswerLatex(core, request);
    else ljAnswerCheck(core, request);
  };
}
