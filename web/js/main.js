// Which role this script plays: the page, the page's Web Worker, or the
// module of the tests under Node. Each built script holds only its parts:
// page.js the page's, lossless-join.js the worker's (Emscripten's loader,
// the calls on bytes, the explanation's view).
if (typeof document !== 'undefined' && typeof pageMain === 'function') {
  pageMain();
} else if (typeof importScripts === 'function' && typeof workerMain === 'function') {
  workerMain();
} else if (typeof module === 'object' && module.exports) {
  module.exports = {createLosslessJoinModule, ljReport, ljExplain, ljExplainOptions, ljPractice};
}
