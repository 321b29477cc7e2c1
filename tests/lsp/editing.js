// The language server's renaming, semantic tokens and inlay hints judged by a client of the
// protocol's own (vscode-jsonrpc), on real files. A rename of string 12 to 13 is applied to the
// files as an editor applies a workspace edit (to the open documents and to the files it does not
// hold), saved, and then every file must be the expected bytes, and `mivota check` (with the
// declared base and with --reference) and `mivota update --dry-run` must say of each translation
// what they said before, the number aside. Once in UTF-16 positions with the cursor in a
// translation, once in UTF-8 positions with the cursor in the base.
//
//   node tests/lsp/editing.js MIVOTA
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const url = require('url');
const { spawn, spawnSync } = require('child_process');
const rpc = require('vscode-jsonrpc/node');
const { cp437ToText, textToCp437 } = require('./cp437.js');

const mivota = path.resolve(process.argv[2]);

// The workspace: a base, three translations of it (code page 437, UTF-8, one in a folder), and a
// source of another program. `{N}` is the number renamed, `{0N}` the same spelled with a zero in
// front; 9 is in use as an obsolete string of GERMAN.TXT, 14 as a string of every language.
const workspace = {
  'ENGLISH.TXT': ['LANGID: "eng"', 'PROGNAME: "edit"', '11: "Disk full."', '{N}+ "yn"',
    '{N}: "Save the file %s?"', '{N}: " Yes or no."', '14: "Done."'],
  'GERMAN.TXT': ['; base: ENGLISH.TXT', 'LANGID: "deu"', ';= PROGNAME: "EDIT"', 'PROGNAME: "edit"',
    ';= 11: "Disk full."', '11: "Platte voll."', ';= {N}+ "YN"', '{0N}+ "jn"',
    '; the question before saving, string 12', ';= {N}: "Save the file %s? Yes or no."',
    ';! {N}: "Save the file %s?"', '{N}: "Datei %s speichern? Ja oder nein. \u00dcberschreiben?"',
    ';? 14: "Done."', ';~ ;= 9: "Old"', ';~ 9: "Alt"'],
  'FRENCH.TXT': ['; coding: utf-8', '; base: ENGLISH.TXT', 'LANGID: "fra"', ';= PROGNAME: "EDIT"',
    'PROGNAME: "edit"', ';? 11: "Disk full."', '11: "Disk full."', ';= {N}+ "YN"', '{N}+ "on"',
    ';= {N}: "Save the file %s? Yes or no."', '{N}: "Enregistrer %s\u00a0? Oui ou non, s\u00e9lectionnez."',
    ';= 14: "Done."', '14: "Termin\u00e9."'],
  'sub/ITALIAN.TXT': ['; base: ../ENGLISH.TXT', 'LANGID: "ita"', ';= PROGNAME: "EDIT"',
    '; a comment with a lone LF\n, where the editor begins a line and the compiler does not',
    '{CHANGED}; a line added on disk, of which the editor says nothing',
    'PROGNAME: "edit"', ';= 11: "Disk full."', '11: "Disco pieno."', ';? {N}+ "YN"',
    ';? {N}: "Save the file %s? Yes or no."', ';= 14: "Done."', '014: "Fatto."'],
  'OTHER.TXT': ['LANGID: "eng"', 'PROGNAME: "other"', '12: "Not of edit."'],
};
const translations = ['GERMAN.TXT', 'FRENCH.TXT', 'sub/ITALIAN.TXT'];

const utf8File = (name) => name === 'FRENCH.TXT';

// The text of a file of the workspace with string {N} numbered `n`, as the editor holds it; with
// the lines marked {CHANGED} when it has `changed` on disk.
function editorText(name, n, changed = false) {
  const lines = workspace[name].filter((l) => changed || !l.startsWith('{CHANGED}'))
    .map((l) => l.replace('{CHANGED}', '').replace('{0N}', n === 12 ? '012' : String(n)).replace(/\{N\}/g, String(n)));
  return lines.join(utf8File(name) ? '\n' : '\r\n') + (utf8File(name) ? '\n' : '\r\n');
}
const fileBytes = (name, text) => (utf8File(name) ? Buffer.from(text, 'utf8') : textToCp437(text));
const textOfFile = (name, bytes) => (utf8File(name) ? bytes.toString('utf8') : cp437ToText(bytes));

// What check and update --dry-run say of every translation, the directory of the run as $DIR.
function verdicts(work) {
  const said = [];
  for (const name of translations) {
    for (const args of [['check', name], ['check', '--reference', 'ENGLISH.TXT', name], ['update', '--dry-run', name]]) {
      const run = spawnSync(mivota, args, { cwd: work, encoding: 'latin1' });
      said.push(`${args.join(' ')}: status ${run.status}\n${run.stdout}${run.stderr}`.split(work).join('$DIR'));
    }
  }
  return said;
}

// The offset in `text` of an editor's position, in UTF-16 or UTF-8 units.
function offsetOf(text, position, encoding) {
  let at = 0;
  for (let line = 0; line < position.line; ++line) {
    const next = text.slice(at).search(/\r\n|\r|\n/);
    if (next < 0) return text.length;
    at += next + (text.startsWith('\r\n', at + next) ? 2 : 1);
  }
  for (let units = 0; units < position.character && at < text.length && !/[\r\n]/.test(text[at]); ) {
    const c = String.fromCodePoint(text.codePointAt(at));
    units += encoding === 'utf-8' ? Buffer.byteLength(c, 'utf8') : c.length;
    at += c.length;
  }
  return at;
}

function applyEdits(text, edits, encoding) {
  const placed = edits.map((e) => ({ from: offsetOf(text, e.range.start, encoding), to: offsetOf(text, e.range.end, encoding), text: e.newText }));
  placed.sort((a, b) => b.from - a.from);
  for (const e of placed) text = text.slice(0, e.from) + e.text + text.slice(e.to);
  return text;
}

// The editor's position of the `digits` in the line of `text` that `line` begins.
function positionIn(text, lineStart, digits, encoding) {
  const lines = text.split(/\r\n|\n/);
  const line = lines.findIndex((l) => l.startsWith(lineStart));
  if (line < 0) throw new Error('no line ' + lineStart);
  const before = lines[line].slice(0, lineStart.indexOf(digits));
  return { line, character: encoding === 'utf-8' ? Buffer.byteLength(before, 'utf8') : before.length };
}

let failures = 0;
function expect(what, actual, expected) {
  const a = JSON.stringify(actual, null, 1);
  const e = JSON.stringify(expected, null, 1);
  if (a !== e) {
    failures += 1;
    console.log(`${what}:\n  expected ${e}\n  got ${a}`);
  }
}

async function refused(what, promise) {
  try {
    const result = await promise;
    if (result !== null) {
      failures += 1;
      console.log(`${what}: not refused: ${JSON.stringify(result)}`);
    }
    return null;
  } catch (e) {
    return e.message;
  }
}

async function session(encoding, work) {
  const server = spawn(mivota, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(server.stdout), new rpc.StreamMessageWriter(server.stdin));
  const messages = [];
  connection.onNotification('window/showMessage', (params) => messages.push(params.message));
  connection.listen();
  const exited = new Promise((resolve) => server.on('exit', resolve));
  const root = url.pathToFileURL(work).href;
  const init = await connection.sendRequest('initialize', {
    processId: process.pid,
    rootUri: root,
    workspaceFolders: [{ uri: root, name: 'edit' }],
    capabilities: {
      general: { positionEncodings: encoding === 'utf-8' ? ['utf-8'] : ['utf-16'] },
      workspace: { workspaceEdit: { documentChanges: true } },
      textDocument: {
        rename: { prepareSupport: true },
        semanticTokens: { requests: { full: true, range: true }, tokenTypes: [], tokenModifiers: [], formats: ['relative'] },
        inlayHint: {},
      },
    },
  });
  await connection.sendNotification('initialized', {});
  return {
    connection,
    init,
    messages,
    open(name) {
      const uri = url.pathToFileURL(path.join(work, name)).href;
      const text = textOfFile(name, fs.readFileSync(path.join(work, name)));
      connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'mivota', version: 7, text } });
      return { uri, text };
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

// A rename of 12 to 13 from `cursor` (the file and the start of the line whose number the
// cursor is on), with the documents `opened` held by the editor.
async function renameRun(encoding, opened, cursor) {
  const what = `rename in ${encoding} from ${cursor.name}`;
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mivota-lsp-edit-'));
  for (const name of Object.keys(workspace)) {
    fs.mkdirSync(path.dirname(path.join(work, name)), { recursive: true });
    fs.writeFileSync(path.join(work, name), fileBytes(name, editorText(name, 12)));
  }
  // What they said, with string 12 named 13 and the lines they quote renumbered.
  const before = verdicts(work).map((v) => v.replace(/string 12\b/g, 'string 13').replace(/^((?:;[=?!~] )*)0*12(?=[:+])/gm, '$113'));
  const s = await session(encoding, work);
  const docs = {};
  for (const name of opened) docs[name] = s.open(name);
  const doc = docs[cursor.name];
  const at = positionIn(doc.text, cursor.line, cursor.digits, encoding);
  const textDocument = { uri: doc.uri };

  const prepared = await s.connection.sendRequest('textDocument/prepareRename', { textDocument, position: { line: at.line, character: at.character + 1 } });
  expect(`${what}: prepareRename`, prepared, {
    range: { start: at, end: { line: at.line, character: at.character + cursor.digits.length } },
    placeholder: '12',
  });
  if (!s.messages.some((m) => m.includes("program's own references to string 12 are not changed"))) {
    failures += 1;
    console.log(`${what}: prepareRename said nothing of the program's references: ${JSON.stringify(s.messages)}`);
  }
  // A file changes on disk after the server read it, and the editor does not say so.
  fs.writeFileSync(path.join(work, 'sub/ITALIAN.TXT'), fileBytes('sub/ITALIAN.TXT', editorText('sub/ITALIAN.TXT', 12, true)));
  // Not on a number: in the text of the line.
  await refused(`${what}: prepareRename in a text`, s.connection.sendRequest('textDocument/prepareRename', { textDocument, position: { line: at.line, character: at.character + 6 } }));
  // Numbers out of range, no number, and numbers in use in some language of the program.
  for (const newName of ['0', '501', 'x', '9', '14', '']) {
    const message = await refused(`${what}: rename to '${newName}'`, s.connection.sendRequest('textDocument/rename', { textDocument, position: at, newName }));
    if (newName === '9' && message && !message.includes('GERMAN.TXT')) {
      failures += 1;
      console.log(`${what}: the refusal of 9 does not name where it is in use: ${message}`);
    }
  }

  const edit = await s.connection.sendRequest('textDocument/rename', { textDocument, position: at, newName: '13' });
  const changes = edit && edit.documentChanges ? edit.documentChanges : [];
  const edited = new Set();
  for (const change of changes) {
    const file = url.fileURLToPath(change.textDocument.uri);
    const name = path.relative(work, file).split(path.sep).join('/');
    expect(`${what}: the version of ${name}`, change.textDocument.version, opened.includes(name) ? 7 : null);
    const text = opened.includes(name) ? docs[name].text : textOfFile(name, fs.readFileSync(file));
    fs.writeFileSync(file, fileBytes(name, applyEdits(text, change.edits, encoding)));
    edited.add(name);
  }
  expect(`${what}: the files edited`, [...edited].sort(), ['ENGLISH.TXT', 'FRENCH.TXT', 'GERMAN.TXT', 'sub/ITALIAN.TXT']);
  for (const name of Object.keys(workspace)) {
    const bytes = fs.readFileSync(path.join(work, name));
    const expected = fileBytes(name, editorText(name, name === 'OTHER.TXT' ? 12 : 13, true));
    if (!bytes.equals(expected)) {
      failures += 1;
      console.log(`${what}: ${name} after the rename:\n${bytes.toString('latin1')}\n  expected\n${expected.toString('latin1')}`);
    }
  }
  expect(`${what}: check and update after the rename`, verdicts(work), before);
  await s.close();
  fs.rmSync(work, { recursive: true, force: true });
}

// The units of `text` from `start` on, `length` of them, in UTF-16 or UTF-8 units.
function sliceUnits(text, start, length, encoding) {
  if (encoding !== 'utf-8') return text.substr(start, length);
  return Buffer.from(text, 'utf8').subarray(start, start + length).toString('utf8');
}

// The semantic tokens of the protocol's relative encoding on the editor's lines, each line shown
// as its tokens "type[text]" (".deprecated", ".documentation" after the type for a modifier).
function shownTokens(text, data, legend, encoding) {
  const lines = text.split(/\r\n|\n/);
  const shown = lines.map(() => []);
  let line = 0;
  let character = 0;
  for (let i = 0; i < data.length; i += 5) {
    line += data[i];
    character = data[i] === 0 ? character + data[i + 1] : data[i + 1];
    let name = legend.tokenTypes[data[i + 3]];
    legend.tokenModifiers.forEach((m, bit) => { if (data[i + 4] & (1 << bit)) name += '.' + m; });
    shown[line].push(`${name}[${sliceUnits(lines[line], character, data[i + 2], encoding)}]`);
  }
  return shown.map((tokens) => tokens.join(' '));
}

// The tokens of some lines of the workspace (string {N} numbered 12), by the start of the line.
const expectedTokens = {
  'GERMAN.TXT': {
    '; base': 'comment[; base: ENGLISH.TXT]',
    'PROGNAME': 'keyword[PROGNAME:] string["] string[edit] string["]',
    '012+': 'number[012+] string["] string[jn] string["]',
    ';= 12:': 'decorator[;=] number.documentation[12:] string.documentation["] string.documentation[Save the file ] parameter.documentation[%s] string.documentation[? Yes or no.] string.documentation["]',
    '12:': 'number[12:] string["] string[Datei ] parameter[%s] string[ speichern? Ja oder nein. \u00dcberschreiben?] string["]',
    ';~ ;=': 'decorator.deprecated[;~] decorator.deprecated[;=] number.deprecated.documentation[9:] string.deprecated.documentation["] string.deprecated.documentation[Old] string.deprecated.documentation["]',
  },
  'FRENCH.TXT': {
    '12:': 'number[12:] string["] string[Enregistrer ] parameter[%s] string[\u00a0? Oui ou non, s\u00e9lectionnez.] string["]',
    '14:': 'number[14:] string["] string[Termin\u00e9.] string["]',
  },
};

// The hints of the translations: after which line, and the label.
const expectedHints = {
  'GERMAN.TXT': [['11:', 'ENG "Disk full."'], ['012+', 'ENG "YN"'], ['12:', 'ENG "Save the file %s? Yes or no."']],
  'FRENCH.TXT': [['12+', 'ENG "YN"'], ['12:', 'ENG "Save the file %s? Yes or no."'], ['14:', 'ENG "Done."']],
};

async function tokensAndHints(encoding) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mivota-lsp-edit-'));
  for (const name of Object.keys(workspace)) {
    fs.mkdirSync(path.dirname(path.join(work, name)), { recursive: true });
    fs.writeFileSync(path.join(work, name), fileBytes(name, editorText(name, 12)));
  }
  const s = await session(encoding, work);
  const provider = s.init.capabilities.semanticTokensProvider;
  expect(`semantic tokens in ${encoding}: announced`, [!!provider, !!s.init.capabilities.inlayHintProvider], [true, true]);
  for (const name of ['GERMAN.TXT', 'FRENCH.TXT']) {
    const doc = s.open(name);
    const lines = doc.text.split(/\r\n|\n/);
    const full = await s.connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri: doc.uri } });
    const shown = shownTokens(doc.text, full.data, provider.legend, encoding);
    for (const [start, tokens] of Object.entries(expectedTokens[name])) {
      const at = lines.findIndex((l) => l.startsWith(start));
      expect(`semantic tokens of ${name} in ${encoding}, the line of ${start}`, shown[at], tokens);
    }
    // A range of lines: the same tokens as the whole document's there.
    const range = await s.connection.sendRequest('textDocument/semanticTokens/range', { textDocument: { uri: doc.uri }, range: { start: { line: 4, character: 0 }, end: { line: 8, character: 0 } } });
    const ranged = shownTokens(doc.text, range.data, provider.legend, encoding);
    expect(`semantic tokens of ${name} in ${encoding}, lines 4 to 7`, ranged, shown.map((t, i) => (i >= 4 && i < 8 ? t : '')));

    const hints = await s.connection.sendRequest('textDocument/inlayHint', { textDocument: { uri: doc.uri }, range: { start: { line: 0, character: 0 }, end: { line: lines.length, character: 0 } } });
    const endOf = (line) => ({ line, character: encoding === 'utf-8' ? Buffer.byteLength(lines[line], 'utf8') : lines[line].length });
    expect(`inlay hints of ${name} in ${encoding}`, hints.map((h) => [h.position, h.label]),
      expectedHints[name].map(([start, label]) => [endOf(lines.findIndex((l) => l.startsWith(start))), label]));
  }
  await s.close();
  fs.rmSync(work, { recursive: true, force: true });
}

async function main() {
  await tokensAndHints('utf-16');
  await tokensAndHints('utf-8');
  await renameRun('utf-16', ['GERMAN.TXT'], { name: 'GERMAN.TXT', line: '012+', digits: '012' });
  await renameRun('utf-8', ['ENGLISH.TXT', 'FRENCH.TXT'], { name: 'ENGLISH.TXT', line: '12: " Yes', digits: '12' });
  console.log(`semantic tokens, inlay hints and renames of 12 to 13 in UTF-16 and UTF-8 positions: ${failures} differences`);
  if (failures !== 0) process.exit(1);
}

main().catch((e) => { console.error(e); process.exit(1); });
