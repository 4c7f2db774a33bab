#!/usr/bin/env node
'use strict';
// Installs the devDependencies (TypeScript for the declaration check, the benchmark's peers) when any of them is
// missing or at another version, so that `npm test` in a fresh clone needs no separate `npm install`.

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');

function installedVersion(name) {
  try {
    return JSON.parse(fs.readFileSync(path.join(root, 'node_modules', name, 'package.json'), 'utf8')).version;
  } catch {
    return undefined;
  }
}

function missingDevDependencies() {
  const { devDependencies = {} } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  return Object.entries(devDependencies)
    .filter(([name, wanted]) => installedVersion(name) !== wanted)
    .map(([name, wanted]) => `${name}@${wanted}`);
}

/** Installs the devDependencies when any is missing; throws when npm cannot install them. */
function ensureDevDependencies() {
  const missing = missingDevDependencies();
  if (missing.length === 0) return;
  process.stderr.write(`bitmap32: installing devDependencies (${missing.join(', ')})\n`);
  const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
  // The addon is built by tools/build.js, so the package's own install script is skipped here. A committed
  // package-lock.json is followed (and mended if package.json moved on); without one, none is written.
  const args = ['install', '--no-audit', '--no-fund', '--ignore-scripts'];
  if (!fs.existsSync(path.join(root, 'package-lock.json'))) args.push('--no-package-lock');
  const result = spawnSync(npm, args, {
    cwd: root,
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  if (result.status !== 0) throw new Error('bitmap32: npm install of the devDependencies failed');
  const still = missingDevDependencies();
  if (still.length > 0) throw new Error(`bitmap32: still missing after npm install: ${still.join(', ')}`);
}

if (require.main === module) {
  try {
    ensureDevDependencies();
  } catch (error) {
    process.stderr.write(`${error.message}\n`);
    process.exit(1);
  }
}

module.exports = { missingDevDependencies, ensureDevDependencies };
