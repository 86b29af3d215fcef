// Byte identity of the WebAssembly core with the native tools, under Node.
//
//   node web/tests/identity.js --site build-web/site --tool build/lossless-join
//        [--explain-tool build/lossless-join-explain] [--windows-tool build-windows/lossless-join.exe
//         [--windows-explain-tool build-windows/lossless-join-explain.exe] --wine /usr/lib/wine/wine64]
//        [--count 300]
//
// Runs both on the shipped examples and on generated schema files (odd bytes,
// CR LF and lone CR, NUL, E9, UTF-8, blanks, arrows at the edges, no last
// newline, long lines, random bytes), and checks that the wasm report is the
// native report byte for byte with the same message and status; with
// --explain-tool, that the explanation's JSON is the native command's, and
// (on the examples and every tenth file) its JSON and LaTeX with the page's
// view options too; with
// --windows-tool, that the report with Windows line ends is the Windows
// build's (and the explanation, with --windows-explain-tool). Then it exhausts the module's memory on purpose and checks that
// the result is "Out of memory!" with whole lines read so far, and that the
// module works again once memory is free. Prints "N passed, N failed".
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

function parseArgs(argv) {
  const args = {count: 300};
  for (let i = 2; i < argv.length; i += 2) args[argv[i].replace(/^--/, '').replace(/-(.)/g, (m, c) => c.toUpperCase())] = argv[i + 1];
  if (!args.site || !args.tool) {
    console.error('usage: identity.js --site DIR --tool PATH [--explain-tool PATH] [--windows-tool PATH --wine PATH] [--count N]');
    process.exit(2);
  }
  args.count = Number(args.count);
  return args;
}

async function loadCore(site) {
  const lj = require(path.resolve(site, 'lossless-join.js'));
  const wasm = fs.readFileSync(path.resolve(site, 'lossless-join.wasm'));
  // The loader is built for browsers; the module is instantiated here from its bytes.
  const core = await lj.createLosslessJoinModule({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasm, imports).then((r) => done(r.instance));
      return {};
    },
  });
  return {lj, core};
}

// A small seeded generator, so that every run checks the same files.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Name pieces that the reader must take byte for byte.
const PIECES = ['A', 'B', 'C', 'D', 'E', 'a', 'Z10', 'Z2', ' A', 'A ', '', '\t', '\r', '\x00', '\xe9', '\xc3\xa9',
                '\x1a', '\xff', '-', '>', '-x', 'x>', '\x7f', '\\', '"', '`', '|', '\x81', '\xc3'];

function generatedFile(rng, index) {
  const pick = (list) => list[Math.floor(rng() * list.length)];
  if (index % 10 === 9) {  // raw random bytes
    const bytes = Buffer.alloc(Math.floor(rng() * 400));
    for (let i = 0; i < bytes.length; ++i) bytes[i] = rng() < 0.15 ? pick([0x0a, 0x2c, 0x2d, 0x3e, 0x0d]) : Math.floor(rng() * 256);
    return bytes;
  }
  const names = Array.from({length: 1 + Math.floor(rng() * 8)}, () => pick(PIECES) + (rng() < 0.5 ? pick(PIECES) : ''));
  const group = (k) => Array.from({length: k}, () => pick(names));
  const lines = [];
  const components = Math.floor(rng() * (index % 7 === 0 ? 300 : 8));
  for (let i = 0; i < components; ++i) lines.push(group(1 + Math.floor(rng() * 4)).join(','));
  if (rng() < 0.9) lines.push('');
  const dependencies = Math.floor(rng() * (index % 7 === 0 ? 300 : 8));
  for (let i = 0; i < dependencies; ++i) {
    const arrow = pick(['->', '->', '->', '', '->->', ',->', '->,']);
    lines.push(group(Math.floor(rng() * 3)).join(',') + arrow + group(1 + Math.floor(rng() * 2)).join(','));
  }
  if (rng() < 0.3) lines.push('', 'after the end', 'X->Y');
  const end = pick(['\n', '\n', '\r\n', '\r']);
  let text = lines.join(end);
  if (rng() < 0.7) text += end;
  return Buffer.from(text, 'latin1');
}

function runNative(tool, file, report) {
  const run = childProcess.spawnSync(tool, [file, report], {encoding: 'latin1'});
  return {status: run.status, message: run.stdout.replace(/\n$/, ''), data: fs.existsSync(report) ? fs.readFileSync(report) : null};
}

function runWindows(args, file, report) {
  const run = childProcess.spawnSync(args.wine, [args.windowsTool, file, report], {encoding: 'latin1', env: {...process.env, WINEDEBUG: '-all'}});
  return {status: run.status, message: run.stdout.replace(/\r?\n$/, ''), data: fs.readFileSync(report)};
}

function checkReport(core, lj, args, file, bytes, windows) {
  const report = file + (windows ? '.win.out' : '.out');
  const native = windows ? runWindows(args, file, report) : runNative(args.tool, file, report);
  const wasm = lj.ljReport(core, bytes, windows);
  assert.strictEqual(wasm.message, native.message, 'message');
  assert.strictEqual(wasm.status, native.status, 'status');
  assert.ok(Buffer.from(wasm.data).equals(native.data), 'report bytes differ');
}

// The explanation with Windows line ends against the Windows build's, which reads CR LF as LF.
function checkWindowsExplain(core, lj, args, file, bytes) {
  const native = childProcess.spawnSync(args.wine, [args.windowsExplainTool, '--json', file],
                                        {maxBuffer: 1 << 30, env: {...process.env, WINEDEBUG: '-all'}});
  const wasm = lj.ljExplain(core, bytes, -1, true);
  assert.strictEqual(wasm.status, native.status, 'explain status');
  // Its console writes CR LF where the JSON has LF.
  const expected = Buffer.from(native.stdout.toString('latin1').replace(/\r\n/g, '\n'), 'latin1');
  assert.ok(Buffer.from(wasm.data).equals(expected), 'explanation JSON differs from the Windows build\'s');
}

function checkExplain(core, lj, args, file, bytes) {
  for (const maxSteps of [-1, 0, 3]) {
    const options = maxSteps >= 0 ? ['--json', '--max-steps', String(maxSteps), file] : ['--json', file];
    const native = childProcess.spawnSync(args.explainTool, options, {maxBuffer: 1 << 30});
    const wasm = lj.ljExplain(core, bytes, maxSteps, false);
    assert.ok(wasm !== null, 'the module has no explanation');
    assert.strictEqual(wasm.status, native.status, 'explain status');
    if (native.status === 0) {
      assert.ok(Buffer.from(wasm.data).equals(native.stdout), 'explanation JSON differs (max steps ' + maxSteps + ')');
    } else {
      assert.strictEqual(wasm.message, native.stderr.toString('latin1').replace(/\n$/, ''), 'explain message');
    }
  }
}

// The view options of the page and its LaTeX, through lj_explain_options, against the native
// command with the same words.
const OPTION_SETS = [
  ['--json', '--max-steps', '500', '--notation', 'textbook'],
  ['--json', '--max-steps', '500', '--columns', 'bytes', '--notation', 'textbook'],
  ['--latex', '--max-steps', '500', '--notation', 'textbook'],
  ['--latex-fragment', '--max-steps', '500', '--columns', 'bytes'],
  ['--latex', '--json'],  // two forms: the usage line, status 1
];

function checkExplainOptions(core, lj, args, file, bytes) {
  for (const options of OPTION_SETS) {
    const native = childProcess.spawnSync(args.explainTool, options.concat([file]), {maxBuffer: 1 << 30});
    const wasm = lj.ljExplainOptions(core, bytes, options.join(' '), false);
    assert.strictEqual(wasm.status, native.status, options.join(' ') + ': status');
    if (native.status === 0) {
      assert.ok(Buffer.from(wasm.data).equals(native.stdout), options.join(' ') + ': output differs');
    } else {
      assert.strictEqual(wasm.message, native.stderr.toString('latin1').replace(/\n$/, ''), options.join(' ') + ': message');
    }
  }
}

// Fills the module's memory but for about `room` bytes; returns the blocks taken.
function fillMemory(core, room) {
  const blocks = [];
  for (let size = 64 << 20; size >= 64 << 10; size >>= 1) {
    for (;;) {
      const p = core._malloc(size);
      if (p === 0) break;
      blocks.push({p, size});
    }
  }
  // The smallest blocks go back first, so the room is about `room`.
  let freed = 0;
  while (freed < room && blocks.length > 0) {
    const block = blocks.pop();
    core._free(block.p);
    freed += block.size;
  }
  return blocks.map((block) => block.p);
}

function checkOutOfMemory(core, lj, args, dir) {
  // 200,000 components of two new names each: far more than 24 MB in sets and lists.
  const lines = [];
  for (let i = 0; i < 200000; ++i) lines.push('N' + i + ',M' + i);
  const bytes = Buffer.from(lines.join('\n') + '\n\nN1->M2\n');
  const file = path.join(dir, 'large.txt');
  fs.writeFileSync(file, bytes);
  const blocks = fillMemory(core, 24 << 20);
  const starved = lj.ljReport(core, bytes, false);
  for (const p of blocks) core._free(p);
  assert.strictEqual(starved.message, 'Out of memory!');
  assert.strictEqual(starved.status, 1);
  // The lines read before memory ran out, each whole, and no verdict.
  const text = Buffer.from(starved.data).toString('latin1');
  assert.ok(bytes.toString('latin1').startsWith(text), 'the report is not the lines read so far');
  assert.ok(text === '' || text.endsWith('\n'), 'the report ends inside a line');
  console.log('out of memory after ' + (text.split('\n').length - 1) + ' of ' + (lines.length + 2) + ' lines');
  // Once memory is free again the same module gives the whole report.
  checkReport(core, lj, args, file, bytes, false);
  if (!args.explainTool) return;
  const taken = fillMemory(core, 24 << 20);
  const explained = lj.ljExplain(core, bytes, -1, false);
  for (const p of taken) core._free(p);
  assert.strictEqual(explained.message, 'Out of memory!', 'explanation with memory exhausted');
  assert.strictEqual(explained.status, 1);
  checkExplain(core, lj, args, file, bytes);
}

async function main() {
  const args = parseArgs(process.argv);
  const {lj, core} = await loadCore(args.site);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lj-identity-'));
  const examplesDir = path.resolve(__dirname, '../../examples');
  const cases = fs.readdirSync(examplesDir).sort().map((name) => ({name: 'examples/' + name, file: path.join(examplesDir, name)}));
  const rng = random(20261220);
  for (let i = 0; i < args.count; ++i) {
    const file = path.join(dir, 'generated-' + i + '.txt');
    fs.writeFileSync(file, generatedFile(rng, i));
    cases.push({name: 'generated-' + i, file: file});
  }
  let passed = 0;
  let failed = 0;
  const record = (name, check) => {
    try {
      check();
      ++passed;
    } catch (error) {
      ++failed;
      console.log('FAILED ' + name + ': ' + error.message);
    }
  };
  cases.forEach((c, index) => {
    const bytes = fs.readFileSync(c.file);
    const copy = path.join(dir, 'case-' + index + '.txt');
    fs.writeFileSync(copy, bytes);
    record(c.name + ' report', () => checkReport(core, lj, args, copy, bytes, false));
    if (args.explainTool) record(c.name + ' explain', () => checkExplain(core, lj, args, copy, bytes));
    if (args.explainTool && (index < 20 || index % 10 === 0)) {
      record(c.name + ' explain options', () => checkExplainOptions(core, lj, args, copy, bytes));
    }
    if (args.windowsTool && index % 10 === 0) record(c.name + ' Windows report', () => checkReport(core, lj, args, copy, bytes, true));
    if (args.windowsExplainTool && index % 20 === 0) record(c.name + ' Windows explain', () => checkWindowsExplain(core, lj, args, copy, bytes));
  });
  record('out of memory', () => checkOutOfMemory(core, lj, args, dir));
  fs.rmSync(dir, {recursive: true, force: true});
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
