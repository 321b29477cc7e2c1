#!/usr/bin/env node
// The placeholders as the grammar colours them are those the compiler takes: for every byte that
// can follow a "%" in a line, a source of such lines goes through `mivota check`, and the text an
// editor shows of it (`mivota convert --to-utf8`) through the grammar. Where the check finds an
// unknown placeholder, the grammar marks "%" and that byte as one; where it finds nothing, as a
// placeholder; a "%" that ends the text is a missing argument in both.
//
//   node placeholders_test.js MIVOTA GRAMMAR...
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {spawnSync} = require('child_process');
const tm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const [mivota, ...grammars] = process.argv.slice(2).map((arg) => path.resolve(arg));
if (grammars.length === 0) {
  console.error('usage: node placeholders_test.js MIVOTA GRAMMAR...');
  process.exit(2);
}

// One line for each byte but those that end a line or the source, and one "%" alone.
const lines = [Buffer.from('LANGID: "t"'), Buffer.from('PROGNAME: "t"')];
const firstString = lines.length + 1;
const followers = [];
for (let b = 0; b < 256; ++b) {
  if (b === 0x0a || b === 0x0d || b === 0x1a) continue;
  followers.push(b);
  lines.push(Buffer.concat([Buffer.from(`${followers.length}: "%`), Buffer.from([b, 0x22])]));
}
lines.push(Buffer.from(`${followers.length + 1}: "%"`));
const source = Buffer.concat(lines.flatMap((line) => [line, Buffer.from('\r\n')]));

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mivota-placeholders-'));
fs.writeFileSync(path.join(work, 'P.TXT'), source);
const check = spawnSync(mivota, ['check', '--format=json', 'P.TXT'], {cwd: work, encoding: 'utf8'});
const convert = spawnSync(mivota, ['convert', '--to-utf8', 'P.TXT'], {cwd: work, encoding: 'utf8'});
fs.rmSync(work, {recursive: true, force: true});
if (convert.status !== 0) throw new Error(`mivota convert failed: ${convert.stderr}`);
const codes = new Map();
for (const f of JSON.parse(check.stdout).findings) codes.set(f.line, f.code);
const shown = convert.stdout.split('\n');

const expectedScope = {
  'unknown-placeholder': 'invalid.illegal.unknown-placeholder.mivota',
  'missing-argument': 'invalid.illegal.missing-argument.mivota',
  undefined: 'constant.other.placeholder.mivota',
};

const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
const onigLib = oniguruma.loadWASM(wasm).then(() => ({
  createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
  createOnigString: (text) => new oniguruma.OnigString(text),
}));

async function judge(file) {
  const registry = new tm.Registry({
    onigLib,
    loadGrammar: async () => tm.parseRawGrammar(fs.readFileSync(file, 'utf8'), file),
  });
  const grammar = await registry.loadGrammar('source.mivota');
  const faults = [];
  let state = tm.INITIAL;
  let accepted = 0;
  for (let i = 0; i < shown.length; ++i) {
    const line = shown[i];
    const result = grammar.tokenizeLine(line, state);
    state = result.ruleStack;
    const number = i + 1;
    if (number < firstString || number > firstString + followers.length) continue;
    const at = line.indexOf('"') + 1;  // the "%"
    const token = result.tokens.find((t) => t.startIndex === at);
    const code = codes.get(number);
    const want = expectedScope[code];
    const length = code === 'missing-argument' ? 1 : 2;
    if (!token || !token.scopes.includes(want) || token.endIndex !== at + length) {
      faults.push(`${path.basename(file)}: line ${JSON.stringify(line)}: check says ` +
                  `${code || 'nothing'}, the grammar gives ${token ? token.scopes.join(' ') : 'no token'}` +
                  `${token ? ` over ${JSON.stringify(line.slice(token.startIndex, token.endIndex))}` : ''}`);
    }
    if (!code) ++accepted;
  }
  // A grammar and a check that both accepted nothing would agree as well.
  if (accepted === 0) faults.push(`${path.basename(file)}: no placeholder was accepted at all`);
  return faults;
}

Promise.all(grammars.map(judge)).then((results) => {
  const faults = results.flat();
  for (const fault of faults) console.error(fault);
  process.exitCode = faults.length ? 1 : 0;
});
