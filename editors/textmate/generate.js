#!/usr/bin/env node
// Writes the TextMate grammar of language sources, as JSON (mivota.tmLanguage.json: VS Code and
// GitHub's highlighter) and as a property list (mivota.tmLanguage: TextMate and Sublime Text),
// and VS Code's language configuration beside it, from the compiler's own tables: the placeholder letters, the keyword tags, the highest string
// number and the length a tag is cut to are read from the headers that define them, so that the
// grammar cannot drift from what mivotac accepts.
//
//   node generate.js          writes the three files beside this script
//   node generate.js --check  writes nothing; fails, naming the file, when one is not up to date
'use strict';

const fs = require('fs');
const path = require('path');

const here = __dirname;
const root = path.resolve(here, '..', '..');

function read(file) {
  return fs.readFileSync(path.join(root, file), 'latin1');
}

function constant(file, pattern, what) {
  const match = read(file).match(pattern);
  if (!match) throw new Error(`${file}: ${what} not found`);
  return match;
}

// What the compiler accepts, from its headers.
const letters = constant('source/placeholders.h',
                         /kPlaceholderLetters\s*=\s*"([A-Z]+)"/, 'kPlaceholderLetters')[1];
const maxString = Number(constant('langdata/layout.h',
                                  /kMaxStringNumber\s*=\s*(\d+)\s*;/, 'kMaxStringNumber')[1]);
const tagCapacity = Number(constant('source/reader.h',
                                    /kTagCapacity\s*=\s*(\d+)\s*;/, 'kTagCapacity')[1]);
const keywords = [...read('source/keywords.h').matchAll(/\{Keyword::(k\w+), "([^"]+)"/g)]
                     .map(([, name, tag]) => ({name, tag}));
if (keywords.length === 0) throw new Error('source/keywords.h: kKeywords not found');

// Regular expressions for runs of decimal digits.
function escapeRegex(text) {
  return text.replace(/[\\^$.*+?()[\]{}|]/g, '\\$&');
}
function digitClass(from, to) {
  if (from > to) return null;
  return from === to ? String(from) : `[${from}-${to}]`;
}
function digits(count) {
  return count === 0 ? '' : count === 1 ? '[0-9]' : `[0-9]{${count}}`;
}
// The numbers from 1 to n, without leading zeros.
function upTo(n) {
  const s = String(n);
  const alternatives = [];
  if (s.length > 1) {
    alternatives.push(s.length === 2 ? '[1-9]' : `[1-9][0-9]{0,${s.length - 2}}`);
  }
  for (let i = 0; i < s.length; ++i) {
    const low = i === 0 ? 1 : 0;
    const below = digitClass(low, Number(s[i]) - 1);
    const rest = s.length - i - 1;
    if (below) alternatives.push(s.slice(0, i) + below + digits(rest));
  }
  alternatives.push(s);
  return alternatives.join('|');
}
// The numbers from n on, without leading zeros.
function from(n) {
  const s = String(n);
  const alternatives = [`[1-9][0-9]{${s.length},}`];
  for (let i = 0; i < s.length; ++i) {
    const above = digitClass(Number(s[i]) + 1, 9);
    const rest = s.length - i - 1;
    if (above) alternatives.push(s.slice(0, i) + above + digits(rest));
  }
  alternatives.push(s);
  return alternatives.join('|');
}

const scope = (name) => name.split(' ').map((part) => `${part}.mivota`).join(' ');

// Pieces of the line forms. A line is a tag, a space (more may follow) and a value from its
// first double quote to its last; the lookahead `quoted` holds when the rest is such a value.
const quoted = '(?=".*")';
const closing = '"(?=[^"]*$)';  // the last double quote of the line
const notClosing = '(?!"[^"]*$)';
const ids = letters + letters.toLowerCase();
const number = `0*(?:${upTo(maxString)})`;
const wrapped = `0*(?:${from(65536)})`;  // taken modulo 65,536
// A tag that names a string: its number and one terminator, "+" for a key line and any other
// byte but a digit for a text line, at most the tag's length; a longer tag counts as cut to it.
const stringTag = `(?=[^ ]{2,${tagCapacity}} )(${number})(?:(\\+)|([^0-9 ]))`;
const cutStringTag = `(?=[0-9]{${tagCapacity - 1}}[^0-9 ][^ ])(${number})(?:(\\+)|([^0-9 ]))([^ ]+)`;
const tagCaptures = {
  1: {name: scope('constant.numeric.integer.decimal')},
  2: {name: scope('punctuation.separator.key keyword.operator.key')},
  3: {name: scope('punctuation.separator.text')},
};
// A keyword tag: any case; a tag that fills the whole length matches whatever follows it.
function keywordTag(except) {
  const exact = keywords.filter((k) => k.tag.length < tagCapacity && k.name !== except);
  const filling = keywords.filter((k) => k.tag.length >= tagCapacity && k.name !== except);
  const alternatives = [];
  if (exact.length) alternatives.push(`(?i:${exact.map((k) => escapeRegex(k.tag)).join('|')})(?= )`);
  if (filling.length) alternatives.push(`(?i:${filling.map((k) => escapeRegex(k.tag)).join('|')})[^ ]*`);
  return `(?:${alternatives.join('|')})`;
}

// The placeholders and escapes of a text. In a live line a "%" that is no placeholder is a fault;
// in a mark, whose text the compiler never sees, it is an ordinary byte. An escape takes the
// bytes after it, but never the closing quote, and never a "%" that the placeholder check refuses
// (the check sees it before the escapes are expanded).
function textPatterns(live) {
  const byte = notClosing + (live ? `(?!%[^${ids}])` : '') + '.';
  const patterns = [];
  if (live) {
    patterns.push({match: `%(?=${closing})`, name: scope('invalid.illegal.missing-argument')});
  }
  patterns.push({match: `%[${ids}]`, name: scope('constant.other.placeholder')});
  if (live) {
    patterns.push({match: '%.', name: scope('invalid.illegal.unknown-placeholder')});
  }
  patterns.push(
      // ^@ would give 0x00, which no text holds.
      {match: '\\^@', name: scope('invalid.deprecated.escape-adds-nothing')},
      {match: `\\^${byte}`, name: scope('constant.character.escape.control')},
      {match: '#(?!00)[0-9A-Fa-f]{2}', name: scope('constant.character.escape.hex')},
      // One digit, then a blank (taken with it) or the end of the text.
      {match: `#[1-9A-Fa-f](?:[ \\t\\x{00A0}]|(?=${closing}))`,
       name: scope('constant.character.escape.hex')},
      // Anything else after "#" (also 00): the escape takes up to two bytes and adds nothing.
      {match: `#(?:${byte}){0,2}`, name: scope('invalid.deprecated.escape-adds-nothing')});
  return patterns;
}

function value(name, patterns) {
  const rule = {
    begin: '"',
    end: closing,
    name: scope(name),
    beginCaptures: {0: {name: scope('punctuation.definition.string.begin')}},
    endCaptures: {0: {name: scope('punctuation.definition.string.end')}},
  };
  if (patterns) rule.patterns = patterns;
  return rule;
}

// A line that begins with `begin` (a tag and its spaces), then a value and a remark.
function line(begin, captures, valueRule, name) {
  const rule = {begin, end: '$', beginCaptures: captures, patterns: [{include: valueRule}, {include: '#remark'}]};
  if (name) rule.name = scope(name);
  return rule;
}

const marks = [
  {mark: '=', kind: 'memory'},
  {mark: '?', kind: 'untranslated'},
  {mark: '!', kind: 'review'},
];

const grammar = {
  name: 'Mivota language source',
  scopeName: 'source.mivota',
  firstLineMatch: `^(?:;.*coding[:=] *(?i:cp437|ibm437|437|utf-?8)\\b|;[ \\t]*base:|(?i:LANGID:|PROGNAME:) +")`,
  comment: 'Generated by editors/textmate/generate.js from the compiler\'s tables: edit that, not this.',
  patterns: [
    {include: '#end-of-file'},
    {include: '#obsolete'},
    ...marks.map(({kind}) => ({include: `#mark-${kind}`})),
    {include: '#declaration'},
    {include: '#comment'},
    {include: '#keyword-line'},
    {include: '#string-line'},
    {include: '#faulty-line'},
  ],
  repository: {
    'end-of-file': {
      comment: 'The byte 0x1A ends the source: nothing after it is read.',
      begin: '^\\x{1A}',
      end: '(?!)',
      name: scope('comment.block.after-end-of-file'),
    },
    obsolete: {
      comment: 'A line of a string that the base language no longer has, behind ";~ ".',
      match: '^(;~ )(.*)$',
      name: scope('comment.line.semicolon meta.mark.obsolete'),
      captures: {1: {name: scope('punctuation.definition.comment keyword.other.mark.obsolete')}},
    },
    ...Object.fromEntries(marks.map(({mark, kind}) => [`mark-${kind}`, {
      comment: `A ";${mark}" mark: a comment that the translation workflow reads.`,
      begin: `^(;${escapeRegex(mark)})( )(?=(?:${keywordTag('kLangId')}|${stringTag}) +".*")`,
      end: '$',
      name: scope(`comment.line.semicolon meta.mark.${kind}`),
      beginCaptures: {1: {name: scope(`punctuation.definition.comment keyword.other.mark.${kind}`)}},
      patterns: [
        {match: `\\G(${keywordTag('kLangId')}) +`, captures: {1: {name: scope('keyword.other.header')}}},
        {match: `\\G${stringTag} +`, captures: tagCaptures},
        value('string.quoted.double', textPatterns(false)),
        {include: '#remark'},
      ],
    }])),
    declaration: {
      patterns: [
        {
          match: '^(;)([ \\t]*)(base:)[ \\t]*([^ \\t].*?)[ \\t]*$',
          name: scope('comment.line.semicolon meta.declaration.base'),
          captures: {
            1: {name: scope('punctuation.definition.comment')},
            3: {name: scope('keyword.other.declaration')},
            4: {name: scope('string.unquoted.path')},
          },
        },
        {
          match: '^(;).*(coding)[:=] *([-A-Za-z0-9]+).*$',
          name: scope('comment.line.semicolon meta.declaration.coding'),
          captures: {
            1: {name: scope('punctuation.definition.comment')},
            2: {name: scope('keyword.other.declaration')},
            3: {name: scope('string.unquoted.encoding')},
          },
        },
      ],
    },
    comment: {
      comment: 'A semicolon in the first column; anywhere else it is no comment.',
      match: '^(;).*$',
      name: scope('comment.line.semicolon'),
      captures: {1: {name: scope('punctuation.definition.comment')}},
    },
    'keyword-line': line(`^(${keywordTag()})( +)${quoted}`,
                         {1: {name: scope('keyword.other.header')}}, '#keyword-value'),
    'string-line': {
      patterns: [
        line(`^${stringTag}( +)${quoted}`, tagCaptures, '#text-value'),
        line(`^${cutStringTag}( +)${quoted}`,
             {...tagCaptures, 4: {name: scope('invalid.deprecated.tag-cut')}}, '#text-value'),
      ],
    },
    'faulty-line': {
      comment: 'Lines that mivotac refuses, and those it takes otherwise than they look.',
      patterns: [
        line(`^(?=[0-9]{2,${tagCapacity}} )(${number}[0-9])( +)${quoted}`,
             {1: {name: scope('invalid.deprecated.no-terminator')}}, '#text-value'),
        line(`^(?=[^ ]{2,${tagCapacity}} )(${wrapped})(?:(\\+)|([^0-9 ]))( +)${quoted}`,
             {...tagCaptures, 1: {name: scope('invalid.deprecated.number-wrap')}}, '#text-value'),
        line(`^([0-9][^ ]*)( +)${quoted}`,
             {1: {name: scope('invalid.illegal.illegal-string-tag')}}, '#text-value'),
        line(`^([^ ]+)( +)${quoted}`,
             {1: {name: scope('invalid.illegal.unrecognised-tag')}}, '#text-value'),
        // A line that begins with a space has an empty tag.
        line(`^( +)${quoted}`, {1: {name: scope('invalid.illegal.unrecognised-tag')}},
             '#text-value'),
        {match: '^.+$', name: scope('invalid.illegal.missing-quote')},
      ],
    },
    'keyword-value': value('string.quoted.double.header'),
    'text-value': value('string.quoted.double', textPatterns(true)),
    remark: {
      comment: 'Whatever follows the closing quote: mivotac ignores it.',
      match: '.+',
      name: scope('comment.line.remark'),
    },
  },
};

// A property list, as TextMate and Sublime Text read a grammar.
function plist(object) {
  const xml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  function write(item, indent) {
    const pad = '\t'.repeat(indent);
    if (typeof item === 'string') return `${pad}<string>${xml(item)}</string>\n`;
    if (Array.isArray(item)) {
      return `${pad}<array>\n${item.map((x) => write(x, indent + 1)).join('')}${pad}</array>\n`;
    }
    let out = `${pad}<dict>\n`;
    for (const [key, x] of Object.entries(item)) {
      out += `${pad}\t<key>${xml(key)}</key>\n${write(x, indent + 1)}`;
    }
    return `${out}${pad}</dict>\n`;
  }
  return '<?xml version="1.0" encoding="UTF-8"?>\n' +
         '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" ' +
         '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n' +
         `<plist version="1.0">\n${write(object, 0)}</plist>\n`;
}

// What VS Code reads beside the grammar: the comment mark, brackets and quotes, and as words the
// placeholders, escapes and runs of other bytes (so that a double click takes "%E" whole).
const languageConfiguration = {
  comments: {lineComment: ';'},
  brackets: [['(', ')'], ['[', ']'], ['{', '}']],
  autoClosingPairs: [
    {open: '"', close: '"'}, {open: '(', close: ')'}, {open: '[', close: ']'},
    {open: '{', close: '}'},
  ],
  surroundingPairs: [['"', '"'], ['(', ')'], ['[', ']'], ['{', '}']],
  wordPattern: `%[${ids}]|#[0-9A-Fa-f]{2}|\\^.|[^\\s"%^#;:+]+`,
};

const outputs = {
  'mivota.tmLanguage.json': JSON.stringify(grammar, null, 2) + '\n',
  'mivota.tmLanguage': plist(grammar),
  'language-configuration.json': JSON.stringify(languageConfiguration, null, 2) + '\n',
};

// The extension's manifest names the files written here, and the grammar by its scope.
const manifest = JSON.parse(fs.readFileSync(path.join(here, 'package.json'), 'utf8'));
const named = [
  ...manifest.contributes.languages.map((language) => language.configuration),
  ...manifest.contributes.grammars.map((entry) => entry.path),
].map((file) => path.normalize(file));
const scopes = manifest.contributes.grammars.map((entry) => entry.scopeName);
if (!named.includes('language-configuration.json') || !named.includes('mivota.tmLanguage.json') ||
    !scopes.every((name) => name === grammar.scopeName)) {
  console.error(`${path.join(here, 'package.json')}: does not name language-configuration.json ` +
                `and mivota.tmLanguage.json with the scope ${grammar.scopeName}`);
  process.exitCode = 1;
}

const check = process.argv.includes('--check');
let stale = false;
for (const [name, text] of Object.entries(outputs)) {
  const file = path.join(here, name);
  if (check) {
    const now = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
    if (now !== text) {
      console.error(`${file}: not what generate.js makes of the compiler's tables: run ` +
                    `node editors/textmate/generate.js and commit the result`);
      stale = true;
    }
  } else {
    fs.writeFileSync(file, text);
  }
}
if (stale) process.exitCode = 1;
