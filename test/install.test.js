'use strict';
// The build script on a machine without CRoaring's headers, as root: with BITMAP32_NO_APT (or npm's
// npm_config_bitmap32_no_apt) it stops with the one-line instruction and runs no apt-get; without it, it runs
// apt-get. The machine is left alone: the build runs in a copy of the repository's files, in a private mount
// namespace where /usr/include/roaring is an empty folder, with a stand-in apt-get first on PATH that only records
// its calls.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');
const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
const canHide = isRoot && spawnSync('unshare', ['--mount', '--propagation', 'private', 'true']).status === 0;
const headerDir = '/usr/include/roaring';
const skip = !canHide ? 'needs root and unshare (a private mount namespace)' : !fs.existsSync(headerDir) && 'CRoaring headers are not installed: nothing to hide';

const instruction = 'bitmap32: missing system packages; install them first: sudo apt-get install libroaring-dev\n';

describe('the build without libroaring-dev, as root', { skip }, () => {
  let work;
  let clone;
  let stubs;
  let aptLog;
  let empty;

  before(() => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-install-'));
    clone = path.join(work, 'clone');
    // What a fresh clone holds: the repository's files without any build output or installed modules.
    fs.cpSync(root, clone, {
      recursive: true,
      filter: (source) => !/^(\.git|node_modules|build.*)$/.test(path.relative(root, source).split(path.sep)[0]),
    });
    stubs = path.join(work, 'bin');
    aptLog = path.join(work, 'apt-get.log');
    empty = path.join(work, 'empty');
    fs.mkdirSync(stubs);
    fs.mkdirSync(empty);
    fs.writeFileSync(path.join(stubs, 'apt-get'), `#!/bin/sh\necho "$*" >> '${aptLog}'\n[ "$1" = update ]\n`, { mode: 0o755 });
  });

  after(() => {
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  function build(extraEnv) {
    fs.rmSync(aptLog, { force: true });
    const env = { ...process.env, PATH: `${stubs}${path.delimiter}${process.env.PATH}`, ...extraEnv };
    for (const name of ['BITMAP32_NO_APT', 'npm_config_bitmap32_no_apt', 'BITMAP32_CROARING_PREFIX', 'PKG_CONFIG_PATH']) {
      if (!(name in extraEnv)) delete env[name];
    }
    const script = `mount --bind '${empty}' '${headerDir}' && exec "$0" "$@"`;
    const result = spawnSync('unshare', ['--mount', '--propagation', 'private', 'sh', '-c', script, process.execPath, 'tools/build.js'], {
      cwd: clone,
      env,
      encoding: 'utf8',
      timeout: 120000,
    });
    const aptCalls = fs.existsSync(aptLog) ? fs.readFileSync(aptLog, 'utf8').trim().split('\n') : [];
    return { ...result, aptCalls };
  }

  for (const [name, env] of [
    ['BITMAP32_NO_APT=1', { BITMAP32_NO_APT: '1' }],
    ['npm_config_bitmap32_no_apt=true (npm install --bitmap32-no-apt)', { npm_config_bitmap32_no_apt: 'true' }],
  ]) {
    it(`with ${name}: stops with the one-line instruction and installs nothing`, () => {
      const result = build(env);
      assert.equal(result.stderr, instruction);
      assert.equal(result.stdout, '');
      assert.equal(result.status, 1);
      assert.deepEqual(result.aptCalls, []);
      assert.equal(fs.existsSync(path.join(clone, 'build')), false, 'nothing was built');
    });
  }

  it('without it (or with BITMAP32_NO_APT=0): runs apt-get for libroaring-dev', () => {
    for (const env of [{}, { BITMAP32_NO_APT: '0' }]) {
      const result = build(env);
      assert.equal(result.status, 1, result.stderr);
      assert.deepEqual(result.aptCalls, ['update -qq', 'install -y -qq --no-install-recommends libroaring-dev']);
      assert.match(result.stderr, /^bitmap32: installing libroaring-dev with apt-get\nbitmap32: apt-get could not install libroaring-dev\n$/);
    }
  });
});
