// pageimg's JavaScript reader, run by node with the directory that holds
// acorn and acorn-walk as its argument.  It reads modules from standard
// input, each a 12-digit decimal size, a line end and that many bytes of
// UTF-8, and answers each with a line of JSON: {"references": [[start, end,
// value, specifier], ...]} for the string literals that name other files
// (start and end in UTF-16 code units, inside the quotes; specifier 1 for a
// module specifier, 0 for new URL()'s first argument), or {"error": message,
// "at": offset} for text that is neither a module nor a classic script.
'use strict';

const path = require('path');

const acorn = require(path.join(process.argv[1], 'acorn'));
const walk = require(path.join(process.argv[1], 'acorn-walk'));

const kHeaderSize = 13;
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

function isString(node) {
  return node && node.type === 'Literal' && typeof node.value === 'string';
}

function isImportMetaUrl(node) {
  return node && node.type === 'MemberExpression' && !node.computed &&
         node.object.type === 'MetaProperty' && node.object.meta.name === 'import' &&
         node.object.property.name === 'meta' && node.property.type === 'Identifier' &&
         node.property.name === 'url';
}

// A lone surrogate, which an escape can put in a string, is no character
// that JSON's readers take.
function wellFormed(value) {
  return value.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g,
                       '\uFFFD');
}

function referencesOf(tree) {
  const found = [];
  const add = (literal, specifier) =>
    found.push([literal.start + 1, literal.end - 1, wellFormed(literal.value), specifier]);
  walk.simple(tree, {
    ImportDeclaration(node) { add(node.source, 1); },
    ExportNamedDeclaration(node) { if (node.source) add(node.source, 1); },
    ExportAllDeclaration(node) { add(node.source, 1); },
    ImportExpression(node) { if (isString(node.source)) add(node.source, 1); },
    NewExpression(node) {
      if (node.callee.type === 'Identifier' && node.callee.name === 'URL' &&
          node.arguments.length >= 2 && isString(node.arguments[0]) &&
          isImportMetaUrl(node.arguments[1])) {
        add(node.arguments[0], 0);
      }
    },
  });
  return found;
}

// A module first; what is none may still be a classic script, whose
// import() calls load modules too.
function parse(text) {
  const options = { ecmaVersion: 'latest', allowHashBang: true };
  try {
    return acorn.parse(text, Object.assign({ sourceType: 'module' }, options));
  } catch (moduleError) {
    try {
      return acorn.parse(text, Object.assign({ sourceType: 'script' }, options));
    } catch (scriptError) {
      throw moduleError;
    }
  }
}

function answer(bytes) {
  let tree;
  try {
    tree = parse(decoder.decode(bytes));
  } catch (error) {
    if (!(error instanceof SyntaxError) || typeof error.pos !== 'number')
      throw error;
    // Its "(line:column)" counts UTF-16 code units: the caller places it.
    return JSON.stringify({ error: error.message.replace(/ \(\d+:\d+\)$/, ''), at: error.pos });
  }
  return JSON.stringify({ references: referencesOf(tree) });
}

let chunks = [];
let have = 0;
process.stdin.on('data', (chunk) => {
  chunks.push(chunk);
  have += chunk.length;
  while (have >= kHeaderSize) {
    if (chunks[0].length < kHeaderSize)
      chunks = [Buffer.concat(chunks, have)];
    const size = Number(chunks[0].toString('latin1', 0, kHeaderSize - 1));
    if (have < kHeaderSize + size)
      return;
    const all = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, have);
    const rest = all.subarray(kHeaderSize + size);
    process.stdout.write(answer(all.subarray(kHeaderSize, kHeaderSize + size)) + '\n');
    chunks = rest.length > 0 ? [rest] : [];
    have = rest.length;
  }
});
