#!/usr/bin/env node
'use strict';
// Builds the native addon: makes sure the system packages it needs are there (installing them with apt-get when
// running as root), then runs the node-gyp that ships inside npm against this Node's own headers, offline.
//
//   node tools/build.js            incremental release build into build/Release
//   node tools/build.js --rebuild  clean build
//
// CRoaring is found as tools/croaring.js says: BITMAP32_CROARING_PREFIX, then pkg-config, then the system folders.
// Changing which one is found, or the list of sources, configures the build again.
//
// BITMAP32_NO_APT=1 (or `npm install --bitmap32-no-apt`, which npm passes as npm_config_bitmap32_no_apt) keeps it
// from running apt-get even as root: a missing package then stops the build with the command to run, as for a user
// who is not root.

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const croaring = require('./croaring.js');

const root = path.join(__dirname, '..');

function fail(line) {
  process.stderr.write(`bitmap32: ${line}\n`);
  process.exit(1);
}

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { stdio: 'inherit', ...options });
  if (result.error) fail(`${command} could not be started: ${result.error.message}`);
  return result.status === 0;
}

/** The executable file that PATH finds for command, or undefined. */
function whereOnPath(command) {
  const dirs = (process.env.PATH || '').split(path.delimiter);
  for (const dir of dirs) {
    const file = path.join(dir, command);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {
      // not in this folder
    }
  }
  return undefined;
}

function onPath(command) {
  return whereOnPath(command) !== undefined;
}

function firstExisting(candidates) {
  return candidates.find((file) => fs.existsSync(file));
}

/** The CRoaring to build against; undefined when none is installed. An unusable one stops the build in one line. */
function findCRoaring() {
  try {
    return croaring.locate();
  } catch (error) {
    if (error instanceof croaring.CRoaringError) fail(error.message);
    throw error;
  }
}

// Debian package for each missing piece.
function missingPackages() {
  const missing = [];
  if (!findCRoaring()) missing.push('libroaring-dev');
  if (!onPath('python3')) missing.push('python3');
  if (!onPath('make')) missing.push('make');
  if (!onPath('g++')) missing.push('g++');
  return missing;
}

/** An on/off setting from the environment: set, and not empty, "0", "false" or "no". */
function switchedOn(value) {
  return value !== undefined && !['', '0', 'false', 'no'].includes(value.trim().toLowerCase());
}

function aptAllowed() {
  return !switchedOn(process.env.BITMAP32_NO_APT) && !switchedOn(process.env.npm_config_bitmap32_no_apt);
}

function ensureSystemPackages() {
  const missing = missingPackages();
  if (missing.length === 0) return;
  const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  if (!isRoot || !aptAllowed() || !onPath('apt-get')) {
    fail(`missing system packages; install them first: sudo apt-get install ${missing.join(' ')}`);
  }
  process.stderr.write(`bitmap32: installing ${missing.join(' ')} with apt-get\n`);
  const env = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
  if (!run('apt-get', ['update', '-qq'], { env })) fail('apt-get update failed');
  if (!run('apt-get', ['install', '-y', '-qq', '--no-install-recommends', ...missing], { env })) {
    fail(`apt-get could not install ${missing.join(' ')}`);
  }
  const still = missingPackages();
  if (still.length > 0) fail(`still missing after apt-get: ${still.join(' ')}`);
}

function findNodeGyp() {
  const candidates = [];
  if (process.env.npm_execpath) {
    candidates.push(path.join(path.dirname(process.env.npm_execpath), '..', 'node_modules', 'node-gyp', 'bin', 'node-gyp.js'));
  }
  const prefix = path.resolve(path.dirname(process.execPath), '..');
  candidates.push(path.join(prefix, 'lib', 'node_modules', 'npm', 'node_modules', 'node-gyp', 'bin', 'node-gyp.js'));
  candidates.push(path.join(prefix, 'share', 'nodejs', 'npm', 'node_modules', 'node-gyp', 'bin', 'node-gyp.js'));
  // A node without an npm of its own (a bare Node.js binary package) uses the npm on PATH: npm runs on any line.
  const npmOnPath = whereOnPath('npm');
  if (npmOnPath) {
    candidates.push(path.join(path.dirname(fs.realpathSync(npmOnPath)), '..', 'node_modules', 'node-gyp', 'bin', 'node-gyp.js'));
  }
  const found = firstExisting(candidates);
  if (!found) fail('node-gyp was not found inside npm; reinstall npm (it ships node-gyp)');
  return found;
}

function findNodeDir() {
  const prefix = path.resolve(path.dirname(process.execPath), '..');
  if (!fs.existsSync(path.join(prefix, 'include', 'node', 'node.h'))) {
    fail(`Node.js headers not found under ${prefix}/include/node; install the headers of this Node.js`);
  }
  return prefix;
}

function main() {
  const args = process.argv.slice(2);
  ensureSystemPackages();
  const nodeGyp = findNodeGyp();
  const nodedir = findNodeDir();
  const gypArgs = [`--nodedir=${nodedir}`];
  const env = { ...process.env, npm_config_nodedir: nodedir, npm_config_offline: 'true' };
  const found = findCRoaring();
  const stamp = path.join(root, 'build', 'configuration.stamp');
  // The configuration holds CRoaring's flags and the list of sources: a change of either configures again.
  const sources = spawnSync(process.execPath, [path.join(__dirname, 'list-sources.js')], { encoding: 'utf8' }).stdout;
  const flags = [...croaring.compileFlags(found), ...croaring.linkFlags(found), sources].join(' ');
  const configured = fs.existsSync(path.join(root, 'build', 'Makefile')) && fs.existsSync(stamp) &&
    fs.readFileSync(stamp, 'utf8') === flags;
  if (args.includes('--rebuild') || !configured) {
    if (!run(process.execPath, [nodeGyp, 'configure', ...gypArgs], { cwd: root, env })) fail('node-gyp configure failed');
    fs.writeFileSync(stamp, flags);
  }
  if (!run(process.execPath, [nodeGyp, 'build', '--jobs=max', ...gypArgs], { cwd: root, env })) fail('node-gyp build failed');
}

module.exports = { findNodeGyp, findNodeDir };

if (require.main === module) main();
