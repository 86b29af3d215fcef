// What both scripts share: the page's and the worker's.
'use strict';

/// `n` with its digits grouped by threes: 9,882,800,000.
function ljCount(n) {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

/// The message of exhausted memory, the tool's own.
const LJ_OUT_OF_MEMORY = 'Out of memory!';

/// Steps listed in the page at most (and in its LaTeX); the chase's own count is always given.
const LJ_MAX_STEPS = 500;
