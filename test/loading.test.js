'use strict';
// Each way loading the addon can fail gives one clear line that names the fix. Every case runs the package's real
// JavaScript layer, copied into a temporary folder, over a build/Release/bitmap32.node made for that case.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');
const builtAddon = path.join(root, 'build', 'Release', 'bitmap32.node');
const nodeInclude = path.join(path.dirname(process.execPath), '..', 'include', 'node');

let scratch;
before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-loading-'));
});
after(() => {
  fs.rmSync(scratch, { recursive: true, force: true });
});

/** A copy of the package's JavaScript layer whose addon file is made by `makeAddon(file)` (or left missing). */
function packageCopy(name, makeAddon) {
  const dir = path.join(scratch, name);
  fs.mkdirSync(dir);
  for (const entry of fs.readdirSync(root, { withFileTypes: true })) {
    if (entry.isFile() && /\.(c|m)?js$|^package\.json$/.test(entry.name)) {
      fs.copyFileSync(path.join(root, entry.name), path.join(dir, entry.name));
    }
  }
  if (fs.existsSync(path.join(root, 'lib'))) fs.cpSync(path.join(root, 'lib'), path.join(dir, 'lib'), { recursive: true });
  if (makeAddon) {
    fs.mkdirSync(path.join(dir, 'build', 'Release'), { recursive: true });
    makeAddon(path.join(dir, 'build', 'Release', 'bitmap32.node'));
  }
  return dir;
}

/** Loads the copy in a fresh process and reports what was thrown (or that it loaded). */
function load(dir, how = 'require') {
  const report = 'console.log(JSON.stringify({ message: e.message, code: e.code, name: e.name, causeCode: e.cause && e.cause.code }))';
  const script =
    how === 'require'
      ? `try { require(${JSON.stringify(dir)}); console.log('{"loaded":true}'); } catch (e) { ${report} }`
      : `import(${JSON.stringify(path.join(dir, 'index.mjs'))}).then(() => console.log('{"loaded":true}'), (e) => { ${report} })`;
  const result = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(result.stderr, '');
  return JSON.parse(result.stdout);
}

function compile(source, output, extraArgs = []) {
  const file = `${output}.cpp`;
  fs.writeFileSync(file, source);
  const result = spawnSync('g++', ['-std=c++20', '-shared', '-fPIC', `-I${nodeInclude}`, file, '-o', output, ...extraArgs], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
}

// An addon that registers itself with the module version of Node.js 12.
const otherAbiAddon = `
#include <node.h>
static node::node_module otherAbi = {72, 0, nullptr, __FILE__, nullptr, nullptr, "bitmap32", nullptr, nullptr};
static void __attribute__((constructor)) registerOtherAbi() { node_module_register(&otherAbi); }
`;

/**
 * The CRoaring soname the built addon needs (libroaring.so.0 for Debian's 0.2.66, another number for a newer
 * CRoaring), and a name of the same length that no system has.
 */
function croaringSonames() {
  const text = fs.readFileSync(builtAddon).toString('latin1');
  const found = text.match(/libroaring\.so\.(\d+)\0/);
  assert.ok(found, 'the built addon names a libroaring soname');
  const missing = found[1].split('').map((digit) => (digit === '9' ? '8' : '9')).join('');
  return { needed: `libroaring.so.${found[1]}`, missing: `libroaring.so.${missing}` };
}

const sonames = croaringSonames();

/** The real addon, changed to need a CRoaring soname that no system has, as a machine without CRoaring would. */
function addonWithoutCRoaring(file) {
  const bytes = fs.readFileSync(builtAddon);
  const needed = Buffer.from(`${sonames.needed}\0`);
  const at = bytes.indexOf(needed);
  assert.notEqual(at, -1, `the built addon names ${sonames.needed}`);
  assert.equal(bytes.indexOf(needed, at + 1), -1);
  Buffer.from(`${sonames.missing}\0`).copy(bytes, at);
  fs.writeFileSync(file, bytes);
}

describe('addon loading failures', () => {
  const cases = [
    {
      title: 'not built',
      make: undefined,
      code: 'BITMAP32_ADDON_NOT_BUILT',
      causeCode: 'MODULE_NOT_FOUND',
      namesFolder: true,
      message: /^bitmap32: the native addon is not built \(build\/Release\/bitmap32\.node is missing\); run: npm run build \(in .+\)$/,
    },
    {
      title: 'built for another Node.js ABI',
      make: (file) => compile(otherAbiAddon, file),
      code: 'BITMAP32_ADDON_ABI_MISMATCH',
      causeCode: 'ERR_DLOPEN_FAILED',
      namesFolder: true,
      message: new RegExp(
        '^bitmap32: the native addon was built for another Node.js version ' +
          `\\(built for NODE_MODULE_VERSION 72, Node\\.js ${process.version.replace(/\./g, '\\.')} needs ${process.versions.modules}\\); ` +
          'rebuild it: npm run build -- --rebuild \\(in .+\\)$',
      ),
    },
    {
      title: 'CRoaring missing at run time',
      make: addonWithoutCRoaring,
      code: 'BITMAP32_CROARING_MISSING',
      causeCode: 'ERR_DLOPEN_FAILED',
      message: new RegExp(`^bitmap32: the CRoaring library ${sonames.missing.replace(/\./g, '\\.')} is missing at run time; install it: sudo apt-get install libroaring0$`),
    },
  ];

  for (const { title, make, code, causeCode, message, namesFolder = false } of cases) {
    it(`${title}: one line naming the fix, from require and from import`, () => {
      const dir = packageCopy(code, make);
      for (const how of ['require', 'import']) {
        const thrown = load(dir, how);
        assert.equal(thrown.name, 'Error', how);
        assert.equal(thrown.code, code, how);
        assert.equal(thrown.causeCode, causeCode, how);
        assert.match(thrown.message, message, how);
        assert.ok(!thrown.message.includes('\n'), `${how}: one line`);
        assert.equal(thrown.message.includes(dir), namesFolder, `${how}: names the package folder to build in`);
      }
    });
  }

  it('the unchanged real addon loads from the same copy', () => {
    const dir = packageCopy('working', (file) => fs.copyFileSync(builtAddon, file));
    assert.deepEqual(load(dir), { loaded: true });
  });

  it('any other loader error reaches the caller unchanged', () => {
    const dir = packageCopy('garbage', (file) => fs.writeFileSync(file, 'not an ELF file'));
    const thrown = load(dir);
    assert.equal(thrown.code, 'ERR_DLOPEN_FAILED');
    assert.match(thrown.message, /invalid ELF header|file too short/);
  });
});
