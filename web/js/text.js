// Showing bytes to a person, in the page. A control byte has one form
// everywhere: its name (CR, NUL, ...), in a box where the page can draw one
// (the report, the tableaux' names and sentences) and as ‹CR› in the text
// area, where it cannot.
'use strict';

// The names of control bytes, as shown in the report and read out.
const LJ_CONTROL_NAMES = {0x00: 'NUL', 0x09: 'TAB', 0x0a: 'LF', 0x0d: 'CR', 0x1a: 'SUB', 0x1b: 'ESC', 0x7f: 'DEL'};
const LJ_CONTROLS = /[\u0000-\u0008\u000b-\u001f\u007f]/;

function ljControlName(code) {
  return LJ_CONTROL_NAMES[code] || 'x' + code.toString(16).toUpperCase().padStart(2, '0');
}

// Control bytes as ‹NAME›, for the text area.
function ljShowControls(text) {
  return text.replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, (c) => '\u2039' + ljControlName(c.charCodeAt(0)) + '\u203a');
}

// A control byte's name in a box.
function ljControlNode(code) {
  const mark = document.createElement('span');
  mark.className = 'control';
  mark.textContent = ljControlName(code);
  return mark;
}

/// `text` as nodes in `parent`: each control byte as its boxed name.
function ljAppendBytesText(parent, text) {
  let plain = '';
  for (const c of text) {
    if (!LJ_CONTROLS.test(c)) {
      plain += c;
      continue;
    }
    parent.appendChild(document.createTextNode(plain));
    plain = '';
    parent.appendChild(ljControlNode(c.charCodeAt(0)));
  }
  parent.appendChild(document.createTextNode(plain));
}

/// Text made of the explanation's display forms, in `parent`: the escapes of control bytes
/// inside a quoted name (\r, \t, \n, \x1B) as boxed names. A backslash is never part of a
/// plain name, so every one starts an escape.
function ljAppendDisplayText(parent, text) {
  const pieces = text.split(/\\(r|n|t|x[01][0-9A-F]|x7F)/);
  pieces.forEach((piece, k) => {
    if (k % 2 === 0) {
      if (piece) parent.appendChild(document.createTextNode(piece));
      return;
    }
    const code = piece === 'r' ? 0x0d : piece === 'n' ? 0x0a : piece === 't' ? 0x09 : parseInt(piece.slice(1), 16);
    parent.appendChild(ljControlNode(code));
  });
}

// The two decoders of lines, made once: making one costs more than a short line's decoding.
const LJ_DECODERS = {};

// One line's bytes as text: UTF-8 where they are valid UTF-8, else Windows-1250.
function ljDecodeLine(bytes) {
  LJ_DECODERS.utf8 = LJ_DECODERS.utf8 || new TextDecoder('utf-8', {fatal: true});
  try {
    return LJ_DECODERS.utf8.decode(bytes);
  } catch (error) {
    LJ_DECODERS.windows1250 = LJ_DECODERS.windows1250 || new TextDecoder('windows-1250');
    return LJ_DECODERS.windows1250.decode(bytes);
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
        ljCount(end - start - LJ_SHOWN_LINE_BYTES) + ' more bytes in this line)';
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

/// True when some line of `bytes` ends with CR LF.
function ljHasCrLf(bytes) {
  for (let i = bytes.indexOf(0x0a); i >= 0; i = bytes.indexOf(0x0a, i + 1)) {
    if (i > 0 && bytes[i - 1] === 0x0d) return true;
  }
  return false;
}
