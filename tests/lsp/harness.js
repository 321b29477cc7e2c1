// The language server judged by a client of the protocol's own (vscode-jsonrpc): every input
// file of the golden cases of `mivota check` is opened in `mivota lsp`, changed by a range and
// saved, and the diagnostics the server pushes each time must be the findings that
// `mivota check --format json FILE` gives for the file, at the same places, in UTF-16 and in
// UTF-8 positions. The places are worked out here from the file's bytes, on their own.
//
//   node tests/lsp/harness.js MIVOTA CASES_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const rpc = require('vscode-jsonrpc/node');
const { cp437ToText } = require('./cp437.js');

const [mivota, casesDir] = process.argv.slice(2).map((p) => path.resolve(p));

// The inputs of a case file: its "--- file NAME" sections, text with the escapes of the format.
function caseInputs(text) {
  const inputs = [];
  let current = null;
  for (const line of text.split('\n')) {
    if (line.startsWith('--- ')) {
      const [kind, ...name] = line.slice(4).split(' ');
      current = kind === 'file' ? { name: unescape(name.join(' ')).toString('latin1'), parts: [] } : null;
      if (current) inputs.push(current);
      continue;
    }
    if (current) current.parts.push(unescape(line));
  }
  return inputs.map((i) => ({ name: i.name, bytes: Buffer.concat(i.parts) }));
}

function unescape(line) {
  const out = [];
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    if (c !== '\\') { out.push(c.charCodeAt(0)); continue; }
    const e = line[++i];
    if (e === '\\') out.push(0x5c);
    else if (e === 'r') out.push(13);
    else if (e === 'n') out.push(10);
    else if (e === 't') out.push(9);
    else if (e === '0') out.push(0);
    else if (e === 'x') { out.push(parseInt(line.substr(i + 1, 2), 16)); i += 2; }
    else if (e === '{') {
      const end = line.indexOf('}', i);
      const star = line.indexOf('*', i);
      const count = parseInt(line.slice(i + 1, star), 10);
      const unit = unescape(line.slice(star + 1, end));
      for (let n = 0; n < count; ++n) out.push(...unit);
      i = end;
    } else throw new Error('bad escape \\' + e);
  }
  return Buffer.from(out);
}

// What the first two lines declare: UTF-8 ("; coding: utf-8"), and the place of "; base: FILE".
function declarations(bytes) {
  const head = bytes.subarray(0, 2048).toString('latin1').replace(/^\xEF\xBB\xBF/, '');
  const lines = head.split(/\r\n|\r|\n/).slice(0, 2);
  let utf8 = false;
  let base = null;
  lines.forEach((line, i) => {
    const coding = /^;.*coding[:=] *([-A-Za-z0-9]+)/.exec(line);
    if (coding && /^utf-?8$/i.test(coding[1])) utf8 = true;
    const b = /^; base:[ \t]*(\S.*?)[ \t]*$/.exec(line);
    if (b && !base) base = { line: i + 1, column: line.indexOf(b[1], 7) + 1, name: b[1] };
  });
  return { utf8, base };
}

// The text the editor holds: code page 437 characters, or UTF-8 (its byte order mark kept);
// null for a declared UTF-8 file that is no UTF-8.
function editorText(bytes, utf8) {
  if (!utf8) return cp437ToText(bytes);
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    return null;
  }
}

// The offset (in UTF-16 units of `text`) of the checker's line and column: code page 437 lines
// end at CR (CR LF one end), UTF-8 lines at LF, CR LF or CR; columns count characters.
function checkerOffset(text, utf8, line, column) {
  let at = utf8 && text.startsWith('\ufeff') ? 1 : 0;
  const lineEnd = (i) => {
    if (text[i] === '\r') return text[i + 1] === '\n' ? 2 : 1;
    return utf8 && text[i] === '\n' ? 1 : 0;
  };
  for (let l = 1; l < line; ++l) {
    while (at < text.length && !lineEnd(at)) ++at;
    if (at >= text.length) return text.length;
    at += lineEnd(at);
  }
  for (let c = 1; c < column && at < text.length && !lineEnd(at); ++c) {
    at += text.codePointAt(at) > 0xffff ? 2 : 1;
  }
  return at;
}

// The editor's position of a UTF-16 offset, in `encoding`.
function position(text, offset, encoding) {
  let line = 0;
  let start = 0;
  for (let i = 0; i < offset; ++i) {
    if (text[i] === '\n' || (text[i] === '\r' && text[i + 1] !== '\n')) {
      if (i + 1 <= offset) { line += 1; start = i + 1; }
    }
  }
  const part = text.slice(start, offset).replace(/\r$/, '');
  return { line, character: encoding === 'utf-8' ? Buffer.byteLength(part, 'utf8') : part.length };
}

function key(d) {
  return JSON.stringify([d.range.start.line, d.range.start.character, d.severity, d.code, d.message]);
}

async function session(encoding) {
  const server = spawn(mivota, ['lsp', '--stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(server.stdout), new rpc.StreamMessageWriter(server.stdin));
  const waiting = new Map();
  connection.onNotification('textDocument/publishDiagnostics', (params) => {
    const wait = waiting.get(params.uri);
    if (wait && params.version === wait.version) { waiting.delete(params.uri); wait.resolve(params); }
  });
  connection.listen();
  // The UTF-8 session also takes the registration of watched files; both send their changes.
  const offered = encoding === 'utf-8'
    ? { general: { positionEncodings: ['utf-8', 'utf-16'] }, workspace: { didChangeWatchedFiles: { dynamicRegistration: true } } }
    : {};
  let registered = false;
  connection.onRequest('client/registerCapability', (params) => {
    registered = params.registrations.some((r) => r.method === 'workspace/didChangeWatchedFiles');
    return null;
  });
  const init = await connection.sendRequest('initialize', { processId: process.pid, rootUri: null, capabilities: offered });
  if (init.capabilities.positionEncoding !== encoding) throw new Error('the server chose ' + init.capabilities.positionEncoding);
  await connection.sendNotification('initialized', {});
  if (encoding === 'utf-8') {
    for (let i = 0; i < 100 && !registered; ++i) await new Promise((r) => setTimeout(r, 20));
    if (!registered) throw new Error('the server registered no watched files');
  }
  const exited = new Promise((resolve) => server.on('exit', resolve));
  return {
    connection,
    diagnostics(uri, version, send) {
      const got = new Promise((resolve, reject) => {
        waiting.set(uri, { version, resolve });
        setTimeout(() => reject(new Error('no diagnostics for ' + uri)), 20000);
      });
      send();
      return got;
    },
    async close() {
      await connection.sendRequest('shutdown');
      await connection.sendNotification('exit');
      const status = await exited;
      if (status !== 0) throw new Error('the server ended with ' + status);
      connection.dispose();
    },
  };
}

async function main() {
  const cases = [];
  (function walk(dir) {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name < b.name ? -1 : 1)) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.name.endsWith('.case')) cases.push(full);
    }
  })(casesDir);

  const sessions = { 'utf-16': await session('utf-16'), 'utf-8': await session('utf-8') };
  let files = 0;
  let baseSteps = 0;
  let failures = 0;
  let version = 1;
  for (const casePath of cases) {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mivota-lsp-'));
    const inputs = caseInputs(fs.readFileSync(casePath, 'latin1'));
    for (const input of inputs) {
      fs.mkdirSync(path.dirname(path.join(work, input.name)), { recursive: true });
      fs.writeFileSync(path.join(work, input.name), input.bytes);
    }
    for (const input of inputs) {
      const file = path.join(work, input.name);
      const { utf8, base } = declarations(input.bytes);
      const text = editorText(input.bytes, utf8);
      if (text === null) continue;
      // What check reports of the file as it is on disk now, at the editor's places.
      const expectedIn = (encoding) => {
        let report;
        try {
          report = execFileSync(mivota, ['check', '--format=json', file], { cwd: work, stdio: ['ignore', 'pipe', 'ignore'] });
        } catch (e) {
          report = e.stdout;
          if (!report) throw new Error('mivota check failed on ' + file + ': ' + e.message);
        }
        return JSON.parse(report.toString('utf8')).findings.map((f) => {
          const own = f.file === file;
          const at = own ? { line: f.line, column: f.column } : base;
          const start = at && at.line !== null ? position(text, checkerOffset(text, utf8, at.line, at.column), encoding) : { line: 0, character: 0 };
          return { range: { start }, severity: f.severity === 'error' ? 1 : 2, code: f.code, message: f.message };
        }).map(key).sort();
      };
      // The file of the base the source declares, when the case has it.
      const baseFile = base && inputs.some((i) => path.join(work, i.name) === path.resolve(path.dirname(file), base.name)) ? path.resolve(path.dirname(file), base.name) : null;
      files += 1;
      for (const encoding of Object.keys(sessions)) {
        const s = sessions[encoding];
        const uri = require('url').pathToFileURL(file).href;
        const v = version++;
        const baseChanged = (bytes) => () => {
          fs.writeFileSync(baseFile, bytes);
          s.connection.sendNotification('workspace/didChangeWatchedFiles', { changes: [{ uri: require('url').pathToFileURL(baseFile).href, type: 2 }] });
        };
        const baseBytes = baseFile ? fs.readFileSync(baseFile) : null;
        const steps = [
          ['didOpen', () => s.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'mivota', version: v, text } })],
          // The whole text taken out by a range and put back by another, as an editor's edits.
          ['didChange', () => {
            const end = position(text, text.length, encoding);
            s.connection.sendNotification('textDocument/didChange', {
              textDocument: { uri, version: v + 1000000 },
              contentChanges: [
                { range: { start: { line: 0, character: 0 }, end }, text: '' },
                { range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } }, text },
              ],
            });
          }],
          ['didSave', () => s.connection.sendNotification('textDocument/didSave', { textDocument: { uri } })],
        ];
        if (baseFile) {
          // The base changed on disk (its first string line gone), and back.
          const lines = baseBytes.toString('latin1').split('\r\n');
          const at = lines.findIndex((l) => /^\s*[0-9]+\s*:/.test(l));
          const changed = Buffer.from(lines.filter((_, i) => i !== at).join('\r\n'), 'latin1');
          steps.push(['base changed on disk', baseChanged(changed)], ['base back on disk', baseChanged(baseBytes)]);
        }
        for (const [step, send] of steps) {
          const published = await s.diagnostics(uri, step === 'didOpen' ? v : v + 1000000, send);
          const actual = published.diagnostics.map(key).sort();
          const expected = expectedIn(encoding);
          if (JSON.stringify(actual) !== JSON.stringify(expected)) {
            failures += 1;
            console.log(`${casePath}: ${input.name} (${encoding}, ${step}):\n  expected ${JSON.stringify(expected, null, 1)}\n  got ${JSON.stringify(actual, null, 1)}`);
          }
          if (step.startsWith('base')) baseSteps += 1;
        }
        await s.connection.sendNotification('textDocument/didClose', { textDocument: { uri } });
      }
    }
    fs.rmSync(work, { recursive: true, force: true });
  }
  for (const s of Object.values(sessions)) await s.close();
  console.log(`${files} input files of ${cases.length} cases, each in UTF-16 and UTF-8 positions, ${baseSteps} changes of a base on disk: ${failures} differences`);
  if (files === 0 || baseSteps === 0 || failures !== 0) process.exit(1);
}

main().catch((e) => { console.error(e); process.exit(1); });
