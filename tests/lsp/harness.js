// The language server judged by a client of the protocol's own (vscode-jsonrpc): every input
// file of the golden cases of `mivota check` is opened in `mivota lsp`, changed by a range and
// saved, and the diagnostics the server pushes each time must be the findings that
// `mivota check --format json FILE` gives for the file, at the same places, in UTF-16 and in
// UTF-8 positions. The places are worked out here from the file's bytes, on their own. Each quick
// fix offered for a finding is applied as a client applies a workspace edit, and mivota check of
// the saved file must no longer give that finding; a completion on a file's empty last line must
// offer the keywords and every string of the base that the file lacks, which, applied, is missing
// no more. Then hover, definition, references and the symbols of a translation in a workspace
// (features()).
//
//   node tests/lsp/harness.js MIVOTA CASES_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const rpc = require('vscode-jsonrpc/node');
const { cp437ToText, textToCp437 } = require('./cp437.js');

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

// The UTF-16 offset of an editor's position in `text` (lines end at LF, CR LF or a lone CR).
function offsetOf(text, pos) {
  let at = 0;
  for (let l = 0; l < pos.line && at < text.length; ++l) {
    while (at < text.length && text[at] !== '\n' && text[at] !== '\r') ++at;
    if (text[at] === '\r' && text[at + 1] === '\n') ++at;
    ++at;
  }
  let end = at;
  while (end < text.length && text[end] !== '\n' && text[end] !== '\r') ++end;
  return Math.min(end, at + pos.character);
}

// The text with the TextEdits `edits` applied, all against the text before, as a client does.
function applyEdits(text, edits) {
  const sorted = edits.map((e, i) => ({ from: offsetOf(text, e.range.start), to: offsetOf(text, e.range.end), i, newText: e.newText }))
    .sort((a, b) => a.from !== b.from ? b.from - a.from : b.i - a.i);
  for (const e of sorted) text = text.slice(0, e.from) + e.newText + text.slice(e.to);
  return text;
}

// The findings of `mivota check --format=json FILE` in `cwd`.
function checkFindings(file, cwd) {
  let report;
  try {
    report = execFileSync(mivota, ['check', '--format=json', file], { cwd, stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (e) {
    report = e.stdout;
  }
  return JSON.parse(report.toString('utf8')).findings;
}

// The quick fixes of the codes whose mending is certain.
const fixable = new Set(['lone-lf', 'unknown-placeholder', 'placeholders', 'repeated-text', 'missing-string']);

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

// The requests beyond diagnostics, judged by the compiler and `mivota dump --json`: in a
// workspace of a program's base, a translation and a UTF-8 translation (and a file of another
// program), the translation's symbols are its strings and keywords; hover on each string shows
// the stored text and key texts that the compiled file holds (its escapes expanded here), their
// length, and the texts of the base and of the other language; definition goes to a line of the
// base with the string's number; references are every line with the number in the program's
// files; hover on an escape gives its byte, on a keyword its stored value.
const workspaceFiles = {
  'ENGLISH.TXT': [
    'PROGNAME: "edit"', 'LANGID: "eng"', 'YESDEF: "Y"', '1+ "yn"', '1: "Save the changes?"',
    '2: "Press %e to go on.^M"', '3: "A #23 and 100#25 done"', '4: "Line one "', '4: "and two"',
    '5: "Only here"', '6+ "ab"', `6: "${'a'.repeat(150)}"`, `6: "${'b'.repeat(150)}"`],
  'GERMAN.TXT': [
    '; base: ENGLISH.TXT', 'PROGNAME: "edit"', 'LANGID: "deu"', 'YESDEF: "J"', ';= 1+ "YN"',
    '1+ "jn"', ';= 1: "Save the changes?"', '1: "\x8Enderungen speichern?"', ';! 2: "Press %E."',
    '2: "Weiter mit %e.^M"', '3: "Ein #23 und 100#25 \xE1"', ';? 4: "Line one and two"',
    '4: "Zeile eins "', '4: "und zwei"', ';~ 9: "Alt"', `6: "${'c'.repeat(200)}"`, '6+ "cd"',
    `6: "${'d'.repeat(100)}"`],
  'sub/FRENCH.TXT': [
    '; coding: utf-8', '; base: ../ENGLISH.TXT', 'PROGNAME: "EDIT"', 'LANGID: "fra"',
    '1: "Enregistrer les modifications\u00a0?"', '2: "Appuyez sur %E pour continuer."'],
  'OTHER.TXT': ['PROGNAME: "other"', 'LANGID: "eng"', '1: "Not of the program"'],
};

// The bytes a canonical text means: "^" and a capital, "#" and two hex digits, the rest itself.
function expand(bytes) {
  const out = [];
  for (let i = 0; i < bytes.length; ++i) {
    let b = bytes[i];
    if (b === 0x5e && i + 1 < bytes.length) {
      let n = bytes[++i];
      if (n >= 0x61 && n <= 0x7a) n -= 0x20;
      b = (n - 0x40) & 0xff;
    } else if (b === 0x23) {
      b = parseInt(Buffer.from(bytes.slice(i + 1, i + 3)).toString('latin1'), 16) & 0xff;
      i += 2;
    }
    if (b !== 0) out.push(b);
  }
  return Buffer.from(out);
}

// What `mivota dump --json` gives of the file that `mivota compile` makes of `file`.
function dumped(work, file) {
  const out = path.join(work, path.basename(file) + '.lng');
  execFileSync(mivota, ['compile', '-o', out, file], { cwd: work });
  const json = JSON.parse(execFileSync(mivota, ['dump', '--json', out]).toString('utf8'));
  const entries = new Map();
  for (const e of json.entries) {
    entries.set(e.id, { text: Buffer.from(e.text.hex, 'hex'), keys: e.keys.map((k) => Buffer.from(k.hex, 'hex')), length: e.length, stored: Buffer.from(e.stored.hex, 'hex') });
  }
  return { entries, progName: json.header.progName.value.text };
}

async function features() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mivota-lsp-features-'));
  const lines = {};
  for (const [name, content] of Object.entries(workspaceFiles)) {
    const file = path.join(work, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    const utf8 = content[0] === '; coding: utf-8';
    fs.writeFileSync(file, Buffer.from(content.join('\r\n') + '\r\n', utf8 ? 'utf8' : 'latin1'));
    lines[name] = content;
  }
  const url = (name) => require('url').pathToFileURL(path.join(work, name)).href;
  const server = spawn(mivota, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(server.stdout), new rpc.StreamMessageWriter(server.stdin));
  const waiting = new Map();
  connection.onNotification('textDocument/publishDiagnostics', (p) => {
    if (waiting.has(p.uri)) { waiting.get(p.uri)(); waiting.delete(p.uri); }
  });
  connection.listen();
  const init = await connection.sendRequest('initialize', {
    processId: process.pid, rootUri: require('url').pathToFileURL(work).href,
    capabilities: { textDocument: { hover: { contentFormat: ['plaintext'] } } },
  });
  for (const c of ['hoverProvider', 'definitionProvider', 'referencesProvider', 'documentSymbolProvider']) {
    if (!init.capabilities[c]) throw new Error('the server does not announce ' + c);
  }
  await connection.sendNotification('initialized', {});

  const compiled = {
    'GERMAN.TXT': dumped(work, 'GERMAN.TXT'),
    'ENGLISH.TXT': dumped(work, 'ENGLISH.TXT'),
    'sub/FRENCH.TXT': dumped(work, 'sub/FRENCH.TXT'),
  };
  let failures = 0;
  let judged = 0;
  const fail = (what, expected, got) => {
    failures += 1;
    console.log(`features: ${what}:\n  expected ${JSON.stringify(expected)}\n  got ${JSON.stringify(got)}`);
  };
  const quoted = (line) => textToCp437(line.slice(line.indexOf('"') + 1, line.lastIndexOf('"')));
  // The translation in code page 437, and the one in UTF-8 that declares it.
  for (const doc of ['GERMAN.TXT', 'sub/FRENCH.TXT']) {
    const uri = url(doc);
    const utf8 = lines[doc][0] === '; coding: utf-8';
    const text = utf8 ? lines[doc].join('\r\n') + '\r\n' : cp437ToText(Buffer.from(lines[doc].join('\r\n') + '\r\n', 'latin1'));
    const published = new Promise((resolve) => waiting.set(uri, resolve));
    await connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'mivota', version: 1, text } });
    await published;
    const own = compiled[doc];
    const others = Object.keys(compiled).filter((name) => name !== doc);
    const request = (method, position, extra = {}) =>
      connection.sendRequest(method, { textDocument: { uri }, position, ...extra });

    const symbols = await connection.sendRequest('textDocument/documentSymbol', { textDocument: { uri } });
    const strings = symbols.filter((s) => /^[0-9]+:/.test(s.name));
    const numbers = strings.map((s) => parseInt(s.name, 10));
    if (JSON.stringify(numbers) !== JSON.stringify([...own.entries.keys()])) fail(`the string symbols of ${doc}`, [...own.entries.keys()], numbers);
    const keywords = symbols.filter((s) => !/^[0-9]/.test(s.name)).map((s) => s.name);
    const written = lines[doc].map((l) => /^([A-Z]+):? /.exec(l)).filter((m) => m).map((m) => m[1]);
    if (JSON.stringify(keywords) !== JSON.stringify(written)) fail(`the keyword symbols of ${doc}`, written, keywords);

    for (const symbol of strings) {
      const number = parseInt(symbol.name, 10);
      const entry = own.entries.get(number);
      const at = symbol.selectionRange.start;
      const hover = await request('textDocument/hover', at);
      const shown = hover.contents.value.split('\n');
      const kept = shown.find((l) => l.startsWith('- kept: '));
      if (entry.length === 255 && shown.some((l) => /^- [0-9]+ bytes: the language file keeps the first 255$/.test(l))) {
        // Cut: what the entry keeps, its 0x00 bytes after the key texts written as ^@.
        const bytes = entry.stored.filter((b) => b !== 0);
        if (!kept || !expand(quoted(kept)).equals(bytes)) fail(`${doc}: hover of string ${number}: what the entry keeps`, bytes.toString('latin1'), kept);
      } else {
        const stored = shown.find((l) => l.startsWith('- stored: '));
        if (!stored || !expand(quoted(stored)).equals(entry.text)) fail(`${doc}: hover of string ${number}: stored text`, entry.text.toString('latin1'), stored);
        const keys = shown.find((l) => l.startsWith('- key text'));
        const keyTexts = keys ? keys.slice(keys.indexOf(':') + 2).split('", "').map((k) => expand(quoted('"' + k.replace(/^"|"$/g, '') + '"')).toString('latin1')) : [];
        if (JSON.stringify(keyTexts) !== JSON.stringify(entry.keys.map((k) => k.toString('latin1')))) fail(`${doc}: hover of string ${number}: key texts`, entry.keys.map((k) => k.toString('latin1')), keyTexts);
        if (!shown.includes(`- ${entry.length} bytes of 255`)) fail(`${doc}: hover of string ${number}: length`, `${entry.length} bytes of 255`, shown);
      }
      for (const name of others) {
        const line = shown.find((l) => l.startsWith('- ' + path.basename(name)));
        const theirs = compiled[name].entries.get(number);
        const cut = line && line.includes(': cut to 255 bytes, ');
        const got = line && line.endsWith(': none') ? null : line && expand(quoted(cut ? line : line.replace(/, key .*$/, ''))).toString('latin1');
        const expected = !theirs ? null : (cut ? theirs.stored.filter((b) => b !== 0) : theirs.text).toString('latin1');
        if (got !== expected) fail(`${doc}: hover of string ${number}: the text of ${name}`, expected, line);
      }
      const definition = await request('textDocument/definition', at);
      const baseLine = definition && definition.uri === url('ENGLISH.TXT') ? lines['ENGLISH.TXT'][definition.range.start.line] : null;
      const inBase = compiled['ENGLISH.TXT'].entries.has(number);
      if (inBase ? !(baseLine && new RegExp(`^${number}[:+]`).test(baseLine)) : definition !== null) fail(`${doc}: definition of string ${number}`, inBase ? `a line of string ${number} in ENGLISH.TXT` : null, definition);
      const references = (await request('textDocument/references', at, { context: { includeDeclaration: true } }))
        .map((l) => `${decodeURIComponent(l.uri.slice(url('').length + 1))}:${l.range.start.line}`).sort();
      const expected = [];
      for (const name of ['ENGLISH.TXT', 'GERMAN.TXT', 'sub/FRENCH.TXT']) {
        lines[name].forEach((l, i) => { if (new RegExp(`^(;~ )?(;[=?!] )?${number}[:+]`).test(l)) expected.push(`${name}:${i}`); });
      }
      expected.sort();
      if (JSON.stringify(references) !== JSON.stringify(expected)) fail(`${doc}: references of string ${number}`, expected, references);
      judged += 1;
    }
  }

  // An escape, and a keyword.
  const uri = url('GERMAN.TXT');
  const own = compiled['GERMAN.TXT'];
  const request = (method, position) => connection.sendRequest(method, { textDocument: { uri }, position });
  const escapeLine = lines['GERMAN.TXT'].findIndex((l) => l.includes('^M'));
  const escape = await request('textDocument/hover', { line: escapeLine, character: lines['GERMAN.TXT'][escapeLine].indexOf('^M') + 1 });
  if (!escape || !escape.contents.value.includes('gives the byte 0x0D')) fail('hover of ^M', 'gives the byte 0x0D', escape);
  const hex = lines['GERMAN.TXT'].findIndex((l) => l.includes('#23'));
  const hash = await request('textDocument/hover', { line: hex, character: lines['GERMAN.TXT'][hex].indexOf('#23') });
  if (!hash || !hash.contents.value.includes('gives the byte 0x23')) fail('hover of #23', 'gives the byte 0x23', hash);
  const keyword = await request('textDocument/hover', { line: 1, character: 3 });
  if (!keyword || !keyword.contents.value.includes(`- stored: "${own.progName}"`)) fail('hover of PROGNAME', own.progName, keyword);

  await connection.sendRequest('shutdown');
  await connection.sendNotification('exit');
  connection.dispose();
  fs.rmSync(work, { recursive: true, force: true });
  console.log(`features: ${judged} strings of a code page 437 and a UTF-8 translation hovered, defined and referenced, an escape and a keyword hovered: ${failures} differences`);
  return judged > 0 ? failures : 1;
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
  let fixes = 0;
  let completions = 0;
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
        if (encoding === 'utf-16' && !utf8) {
          // Each quick fix the server offers for a finding, applied and saved: mivota check no
          // longer gives that finding there (the same code at the same line and column, or of no
          // line with the same message).
          const before = checkFindings(file, work);
          for (const d of (await s.diagnostics(uri, v + 2000000, () => s.connection.sendNotification('textDocument/didChange', {
            textDocument: { uri, version: v + 2000000 }, contentChanges: [{ text }] }))).diagnostics) {
            if (!fixable.has(d.code)) continue;
            const actions = await s.connection.sendRequest('textDocument/codeAction', {
              textDocument: { uri }, range: d.range, context: { diagnostics: [d] } });
            const fix = (actions || []).find((a) => a.kind === 'quickfix' && a.diagnostics && a.diagnostics.some((x) => x.code === d.code));
            if (!fix) continue;
            const finding = before.find((f) => f.code === d.code && f.message === d.message);
            const fixedText = applyEdits(text, fix.edit.changes[uri]);
            fs.writeFileSync(file, textToCp437(fixedText));
            const left = checkFindings(file, work).filter((f) => f.code === d.code &&
              (finding && finding.line !== null ? f.line === finding.line && f.column === finding.column : f.message === d.message));
            fs.writeFileSync(file, input.bytes);
            fixes += 1;
            if (left.length !== 0) {
              failures += 1;
              console.log(`${casePath}: ${input.name}: "${fix.title}" leaves ${JSON.stringify(left)}`);
            }
          }
        }
        if (encoding === 'utf-16' && !utf8 && /[\r\n]$/.test(text)) {
          // A completion on the empty last line: the keywords, and each string the base has and
          // the file lacks, whose item, applied, leaves it missing no more and adds no error.
          const before = checkFindings(file, work);
          const errors = before.filter((f) => f.severity === 'error').length;
          const list = await s.connection.sendRequest('textDocument/completion', {
            textDocument: { uri }, position: position(text, text.length, encoding) });
          const keywords = list.items.filter((i) => i.kind === 14).map((i) => i.label);
          if (keywords.length !== 11 || !keywords.includes('LANGID:')) {
            failures += 1;
            console.log(`${casePath}: ${input.name}: keywords offered: ${JSON.stringify(keywords)}`);
          }
          for (const f of before.filter((f) => f.code === 'missing-string')) {
            const number = /^string ([0-9]+) /.exec(f.message)[1];
            const item = list.items.find((i) => i.label === number);
            completions += 1;
            if (!item) {
              failures += 1;
              console.log(`${casePath}: ${input.name}: no completion of string ${number}`);
              continue;
            }
            fs.writeFileSync(file, textToCp437(applyEdits(text, [item.textEdit, ...(item.additionalTextEdits || [])])));
            const after = checkFindings(file, work);
            fs.writeFileSync(file, input.bytes);
            if (after.some((g) => g.code === 'missing-string' && g.message === f.message) ||
                after.filter((g) => g.severity === 'error').length > errors) {
              failures += 1;
              console.log(`${casePath}: ${input.name}: string ${number} completed leaves ${JSON.stringify(after)}`);
            }
          }
        }
        await s.connection.sendNotification('textDocument/didClose', { textDocument: { uri } });
      }
    }
    fs.rmSync(work, { recursive: true, force: true });
  }
  for (const s of Object.values(sessions)) await s.close();
  console.log(`${files} input files of ${cases.length} cases, each in UTF-16 and UTF-8 positions, ${baseSteps} changes of a base on disk, ${fixes} quick fixes, ${completions} strings completed: ${failures} differences`);
  const featureFailures = await features();
  if (files === 0 || baseSteps === 0 || fixes === 0 || completions === 0 || failures !== 0 || featureFailures !== 0) process.exit(1);
}

main().catch((e) => { console.error(e); process.exit(1); });
