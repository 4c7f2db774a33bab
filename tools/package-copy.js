'use strict';
// A copy of the package's files that a build of its own can live in (the sanitized addon, the addon of another
// Node.js line), refreshed file by file so that rebuilds in it stay incremental. Build outputs, version control and
// the copies' own areas are left out; installed modules are linked rather than copied.

const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
const skipped = new Set(['.git', 'build', 'build-sanitize', 'build-node', 'node_modules']);

/** Makes target mirror source: changed files are copied (keeping their times), vanished ones removed. */
function mirror(source, target) {
  const stat = fs.statSync(source);
  if (stat.isDirectory()) {
    fs.mkdirSync(target, { recursive: true });
    const names = new Set(fs.readdirSync(source));
    for (const name of fs.readdirSync(target)) {
      if (!names.has(name)) fs.rmSync(path.join(target, name), { recursive: true, force: true });
    }
    for (const name of names) mirror(path.join(source, name), path.join(target, name));
    return;
  }
  const bytes = fs.readFileSync(source);
  if (fs.existsSync(target) && fs.statSync(target).isFile() && fs.readFileSync(target).equals(bytes)) return;
  fs.rmSync(target, { recursive: true, force: true });
  fs.writeFileSync(target, bytes, { mode: stat.mode });
  fs.utimesSync(target, stat.atime, stat.mtime);
}

/** Refreshes the copy of the package at copy (its own build/ is kept) and links the installed modules into it. */
function refreshCopy(copy) {
  fs.mkdirSync(copy, { recursive: true });
  const entries = fs.readdirSync(root).filter((entry) => !skipped.has(entry));
  for (const entry of fs.readdirSync(copy)) {
    if (!entries.includes(entry) && entry !== 'build' && entry !== 'node_modules') {
      fs.rmSync(path.join(copy, entry), { recursive: true, force: true });
    }
  }
  for (const entry of entries) mirror(path.join(root, entry), path.join(copy, entry));
  const modules = path.join(root, 'node_modules');
  const linkedModules = path.join(copy, 'node_modules');
  fs.rmSync(linkedModules, { recursive: true, force: true });
  if (fs.existsSync(modules)) fs.symlinkSync(modules, linkedModules, 'dir');
}

module.exports = { refreshCopy };
