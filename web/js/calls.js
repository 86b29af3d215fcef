// The calls on bytes: the WebAssembly core's C functions (web/lj_web.cpp) on
// a schema file's bytes, shared by the worker and the tests under Node. Each
// returns {status, message, data}, `data` a Uint8Array of its own: exactly
// what the native tool writes, its message and its exit status.
'use strict';

function ljOutOfMemory() {
  return {status: 1, message: LJ_OUT_OF_MEMORY, data: new Uint8Array(0)};
}

// Copies `bytes` into the module's memory, calls `run(pointer, length)`,
// which gives a result of lj_web.cpp, and frees both.
function ljCall(core, bytes, run) {
  const input = core._malloc(Math.max(bytes.length, 1));
  if (input === 0) return ljOutOfMemory();
  core.HEAPU8.set(bytes, input);
  const result = run(input, bytes.length);
  core._free(input);
  if (result === 0) return ljOutOfMemory();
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

/// What lossless-join-explain OPTIONS writes on `bytes`, OPTIONS the words of the string
/// `options` ("--latex --notation textbook"); for words the command refuses, its usage line
/// and status 1. Null when the module has no such call.
function ljExplainOptions(core, bytes, options, windowsLineEnds) {
  if (typeof core._lj_explain_options !== 'function') return null;
  const words = new TextEncoder().encode(options);
  const text = core._malloc(words.length + 1);
  if (text === 0) return ljOutOfMemory();
  core.HEAPU8.set(words, text);
  core.HEAPU8[text + words.length] = 0;
  try {
    return ljCall(core, bytes, (p, n) => core._lj_explain_options(p, n, text, windowsLineEnds ? 1 : 0));
  } finally {
    core._free(text);
  }
}

/// Practice mode's answer (JSON bytes) after `moves`, each [dependency, row, row] numbered
/// from 1; `request` 0: the tableau, 1: and whether it is chased, 2 or 3: and whether
/// "lossless" (2) or "lossy" (3) is right. Null when the module has no practice mode.
function ljPractice(core, bytes, windowsLineEnds, moves, request) {
  if (typeof core._lj_practice !== 'function') return null;
  const numbers = new Uint32Array(moves.flat());
  const list = core._malloc(Math.max(numbers.byteLength, 4));
  if (list === 0) return ljOutOfMemory();
  core.HEAPU8.set(new Uint8Array(numbers.buffer), list);
  try {
    return ljCall(core, bytes,
                  (p, n) => core._lj_practice(p, n, windowsLineEnds ? 1 : 0, list, moves.length, request));
  } finally {
    core._free(list);
  }
}
