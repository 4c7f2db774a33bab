'use strict';
// The project's source files under a folder, sorted. Run as a script it prints the addon's C++ sources, one per line
// and relative to the project root, for binding.gyp; the fuzz and floor builds take the V8-free core's from it.
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');

/** Every file under dir (absolute) whose name matches pattern, sorted. */
function filesUnder(dir, pattern) {
  const found = [];
  (function walk(at) {
    for (const entry of fs.readdirSync(at, { withFileTypes: true })) {
      const file = path.join(at, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (pattern.test(entry.name)) found.push(file);
    }
  })(dir);
  return found.sort();
}

/** The test suite's files under a copy of the package at dir, relative to it: what `node --test` is given. */
function testFiles(dir = root) {
  return filesUnder(path.join(dir, 'test'), /\.test\.js$/).map((file) => path.relative(dir, file).split(path.sep).join('/'));
}

module.exports = { filesUnder, testFiles };

if (require.main === module) {
  const sources = filesUnder(path.join(root, 'src', 'cpp'), /\.cpp$/);
  process.stdout.write(sources.map((file) => path.relative(root, file).split(path.sep).join('/')).join('\n') + '\n');
}
