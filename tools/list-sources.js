'use strict';
// Prints the addon's C++ sources, one per line, for binding.gyp.
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
const found = [];
(function walk(dir) {
  for (const entry of fs.readdirSync(path.join(root, dir), { withFileTypes: true })) {
    const rel = `${dir}/${entry.name}`;
    if (entry.isDirectory()) walk(rel);
    else if (entry.name.endsWith('.cpp')) found.push(rel);
  }
})('src/cpp');
process.stdout.write(found.sort().join('\n') + '\n');
