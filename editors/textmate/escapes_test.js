#!/usr/bin/env node
// The escapes as the grammar reads them take the bytes that the compiler takes: every "#" and "^"
// followed by one or two bytes of a set that holds the hexadecimal digits, blanks and other
// bytes, and a "z" behind, is compiled by mivotac, and the length of each text in the language
// file is what the grammar's tokens give: one byte for an escape that adds one, none for one that
// adds nothing, and every other byte as it stands.
//
//   node escapes_test.js MIVOTAC GRAMMAR...
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {spawnSync} = require('child_process');
const tm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const [mivotac, ...grammars] = process.argv.slice(2).map((arg) => path.resolve(arg));
if (grammars.length === 0) {
  console.error('usage: node escapes_test.js MIVOTAC GRAMMAR...');
  process.exit(2);
}

const set = [...'0123456789abcdefABCDEFGgxz@?[#^$+- \t'];
const texts = ['#', '^'];
for (const x of set) {
  texts.push(`#${x}`, `^${x}z`);
  for (const y of set) texts.push(`#${x}${y}z`);
}

// As many sources as the texts need, at most 500 strings each; the length of string n of a
// language file is the last byte of its index entry n.
const perSource = 500;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mivota-escapes-'));
const sources = [];
const stored = [];
for (let first = 0; first < texts.length; first += perSource) {
  const part = texts.slice(first, first + perSource);
  const name = `E${sources.length}`;
  const lines = ['LANGID: "e"', `PROGNAME: "${name}"`, ...part.map((text, i) => `${i + 1}: "${text}"`)];
  sources.push(lines);
  fs.writeFileSync(path.join(work, `${name}.TXT`), lines.map((line) => `${line}\r\n`).join(''));
  const run = spawnSync(mivotac, [`${name}.TXT`], {cwd: work, encoding: 'latin1'});
  if (run.status !== 0) throw new Error(`mivotac ${name}.TXT failed:\n${run.stdout}`);
  const file = fs.readFileSync(path.join(work, `${name}.E`));
  for (let i = 0; i < part.length; ++i) stored.push(file[78 + 5 * i + 4]);
}
fs.rmSync(work, {recursive: true, force: true});

const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
const onigLib = oniguruma.loadWASM(wasm).then(() => ({
  createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
  createOnigString: (text) => new oniguruma.OnigString(text),
}));

function bytesOf(token) {
  const scopes = token.scopes.join(' ');
  if (/\bpunctuation\.definition\.string\./.test(scopes)) return 0;
  if (/\binvalid\.deprecated\.escape-adds-nothing\./.test(scopes)) return 0;
  if (/\bconstant\.character\.escape\./.test(scopes)) return 1;
  return token.endIndex - token.startIndex;
}

async function judge(file) {
  const registry = new tm.Registry({
    onigLib,
    loadGrammar: async () => tm.parseRawGrammar(fs.readFileSync(file, 'utf8'), file),
  });
  const grammar = await registry.loadGrammar('source.mivota');
  const faults = [];
  let k = 0;
  for (const lines of sources) {
    let state = tm.INITIAL;
    for (const line of lines) {
      const result = grammar.tokenizeLine(line, state);
      state = result.ruleStack;
      if (!/^\d/.test(line)) continue;
      const inValue = result.tokens.filter((t) => t.scopes.some((s) => s.startsWith('string.quoted.')));
      const length = inValue.reduce((sum, t) => sum + bytesOf(t), 0);
      if (length !== stored[k]) {
        faults.push(`${path.basename(file)}: ${JSON.stringify(line)}: mivotac stores ${stored[k]} bytes, ` +
                    `the grammar reads ${length}: ` +
                    inValue.map((t) => `${JSON.stringify(line.slice(t.startIndex, t.endIndex))} ` +
                                       `${t.scopes[t.scopes.length - 1]}`).join(', '));
      }
      ++k;
    }
  }
  return faults;
}

Promise.all(grammars.map(judge)).then((results) => {
  const faults = results.flat();
  for (const fault of faults) console.error(fault);
  process.exitCode = faults.length ? 1 : 0;
});
