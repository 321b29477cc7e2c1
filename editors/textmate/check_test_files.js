#!/usr/bin/env node
// The syntax test files judged by the compiler: each file lists under its header, as
// "; check: LINE:COL: SEVERITY: CODE: MESSAGE" lines ("; check: SEVERITY: CODE: MESSAGE" for
// a finding of no line), every finding that `mivota check` gives
// for it, in order, and nothing else may come. A file without an error among them shows valid
// forms and must compile with mivotac; one with an error must be refused by it. Each file is also
// held to the form the test runner and the compiler both read: ASCII, CR LF line ends, the
// "; SYNTAX TEST" header on line 1.
//
//   node check_test_files.js MIVOTAC MIVOTA DIR
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {spawnSync} = require('child_process');

const [mivotac, mivota, dir] = process.argv.slice(2).map((arg) => path.resolve(arg));
if (process.argv.length !== 5) {
  console.error('usage: node check_test_files.js MIVOTAC MIVOTA DIR');
  process.exit(2);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mivota-grammar-'));
const names = fs.readdirSync(dir).filter((name) => name.endsWith('.TXT')).sort();
const faults = [];

function formOf(name, bytes) {
  const problems = [];
  const end = bytes.indexOf(0x1a);
  const read = end < 0 ? bytes : bytes.subarray(0, end);
  for (let i = 0; i < bytes.length; ++i) {
    const b = bytes[i];
    if (!(b === 0x09 || b === 0x0a || b === 0x0d || b === 0x1a || (b >= 0x20 && b < 0x7f))) {
      problems.push(`byte 0x${b.toString(16)} at offset ${i} is not ASCII text`);
      break;
    }
  }
  for (let i = 0; i < read.length; ++i) {
    if ((read[i] === 0x0a) !== (i > 0 && read[i - 1] === 0x0d && read[i] === 0x0a) ||
        (read[i] === 0x0d && read[i + 1] !== 0x0a)) {
      problems.push(`offset ${i}: every line ends in CR LF`);
      break;
    }
  }
  if (!read.toString('latin1').startsWith('; SYNTAX TEST "source.mivota"')) {
    problems.push('line 1 is not the header \'; SYNTAX TEST "source.mivota" ...\'');
  }
  return problems.map((problem) => `${name}: ${problem}`);
}

for (const name of names) {
  const bytes = fs.readFileSync(path.join(dir, name));
  faults.push(...formOf(name, bytes));
  // Each file in a directory of its own, with the others beside it (a translation names its
  // base), so that what one file writes meets no other.
  const run = fs.mkdtempSync(path.join(work, 'run-'));
  for (const other of names) fs.copyFileSync(path.join(dir, other), path.join(run, other));

  const expected = bytes.toString('latin1').split('\r\n')
                       .filter((line) => line.startsWith('; check: '))
                       .map((line) => line.slice('; check: '.length));
  const check = spawnSync(mivota, ['check', '--format=json', name], {cwd: run, encoding: 'latin1'});
  let found = [];
  try {
    found = JSON.parse(check.stdout).findings.map(
        (f) => `${f.line ? `${f.line}:${f.column}: ` : ''}${f.severity}: ${f.code}: ${f.message}`);
  } catch (error) {
    faults.push(`${name}: mivota check gave no JSON: ${check.stderr}${error}`);
    continue;
  }
  if (found.join('\n') !== expected.join('\n')) {
    faults.push(`${name}: mivota check found\n  ${found.join('\n  ') || '(nothing)'}\n` +
                `where the file expects\n  ${expected.join('\n  ') || '(nothing)'}`);
  }
  const refused = expected.some((line) => /^(\d+:\d+: )?error: /.test(line));
  if (check.status !== (refused ? 1 : 0)) {
    faults.push(`${name}: mivota check ended with status ${check.status}`);
  }

  const compile = spawnSync(mivotac, [name], {cwd: run, encoding: 'latin1'});
  const written = compile.stdout.match(/\xFE Writing file (\S+)\r\n/);
  if (refused) {
    if (compile.status !== 1) {
      faults.push(`${name}: mivotac ended with status ${compile.status}, not 1, on a file with an error`);
    }
  } else if (compile.status !== 0 || !written || !fs.existsSync(path.join(run, written[1]))) {
    faults.push(`${name}: does not compile (status ${compile.status}):\n${compile.stdout}`);
  }
}

fs.rmSync(work, {recursive: true, force: true});
if (names.length === 0) faults.push(`${dir}: no *.TXT test files`);
for (const fault of faults) console.error(fault);
process.exitCode = faults.length ? 1 : 0;
