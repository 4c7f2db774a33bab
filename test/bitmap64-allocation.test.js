'use strict';
// Allocation failure in the 64-bit core: a process whose large allocations fail (an LD_PRELOAD shim that refuses
// every malloc of LIMIT bytes or more, as a machine out of memory would; AddressSanitizer's allocation limit under
// npm run test:asan) gets the documented "out of memory" Error,
// keeps the bitmap as it was, and goes on; it used to end with std::bad_alloc (exit 134).

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');
const LIMIT = 40 * 1024 * 1024;

const shimSource = `
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
extern void * __libc_malloc(size_t);
extern void * __libc_realloc(void *, size_t);
extern void * __libc_calloc(size_t, size_t);
extern void * __libc_memalign(size_t, size_t);
static int refused(size_t size) {
  if (size < ${LIMIT}) return 0;
  errno = ENOMEM;
  return 1;
}
void * malloc(size_t size) { return refused(size) ? NULL : __libc_malloc(size); }
void * realloc(void * p, size_t size) { return refused(size) ? NULL : __libc_realloc(p, size); }
void * calloc(size_t n, size_t size) { return n != 0 && refused(n * size) ? NULL : __libc_calloc(n, size); }
void * aligned_alloc(size_t alignment, size_t size) { return refused(size) ? NULL : __libc_memalign(alignment, size); }
int posix_memalign(void ** out, size_t alignment, size_t size) {
  if (refused(size)) return ENOMEM;
  void * p = __libc_memalign(alignment, size);
  if (p == NULL) return ENOMEM;
  *out = p;
  return 0;
}
`;

// Four million values, each in a bucket of its own: 32 MiB of input, under the limit, and a bucket list of about
// 100 MiB, over it.
const script = `
const { RoaringBitmap64 } = require(process.argv[1]);
const values = new BigUint64Array(4000000);
for (let i = 0; i < values.length; i++) values[i] = BigInt(i + 1) << 32n;
const results = [];
const attempt = (label, run) => {
  try { run(); results.push([label, 'no error']); } catch (error) { results.push([label, error.constructor.name + ': ' + error.message]); }
};
const kept = new RoaringBitmap64([1n, 2n, 3n, 1n << 40n]);
attempt('addMany', () => kept.addMany(values));
results.push(['kept', kept.size, kept.toArray().map(String)]);
attempt('constructor', () => new RoaringBitmap64(values));
kept.add(7n);
results.push(['after', kept.size, kept.has(7n)]);
process.stdout.write(JSON.stringify(results));
`;

describe('allocation failure in the 64-bit core', () => {
  let scratch;
  let shim;
  before(() => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-allocation-'));
    const source = path.join(scratch, 'shim.c');
    shim = path.join(scratch, 'shim.so');
    fs.writeFileSync(source, shimSource);
    const built = spawnSync('cc', ['-shared', '-fPIC', '-O1', '-o', shim, source], { encoding: 'utf8' });
    assert.equal(built.status, 0, built.stderr);
  });
  after(() => fs.rmSync(scratch, { recursive: true, force: true }));

  it('throws the documented Error, leaves the bitmap as it was, and the process goes on', () => {
    // Under AddressSanitizer (npm run test:asan preloads its runtime, which owns malloc) its own allocation limit
    // does what the shim does.
    // Its log of the refusals (a warning per refused allocation) goes to this test's folder, and is checked to hold
    // nothing else.
    const preload = process.env.LD_PRELOAD || '';
    const sanitized = /libasan/.test(preload);
    const asanLog = path.join(scratch, 'asan');
    const env = sanitized
      ? { ...process.env, ASAN_OPTIONS: `${process.env.ASAN_OPTIONS || ''}:allocator_may_return_null=1:max_allocation_size_mb=${LIMIT / 1024 / 1024}:log_path=${asanLog}` }
      : { ...process.env, LD_PRELOAD: [preload, shim].filter(Boolean).join(':') };
    const result = spawnSync(process.execPath, ['-e', script, root], {
      env,
      encoding: 'utf8',
      maxBuffer: 16 * 1024 * 1024,
    });
    assert.equal(result.status, 0, `exit ${result.status} ${result.signal}: ${result.stderr}`);
    if (sanitized) {
      for (const name of fs.readdirSync(scratch).filter((file) => file.startsWith('asan'))) {
        const lines = fs.readFileSync(path.join(scratch, name), 'utf8').split('\n').filter(Boolean);
        assert.deepEqual(lines.filter((line) => !/WARNING: AddressSanitizer failed to allocate/.test(line)), [], name);
      }
    }
    assert.deepEqual(JSON.parse(result.stdout), [
      ['addMany', 'Error: RoaringBitmap64::addMany - out of memory'],
      ['kept', 4, ['1', '2', '3', '1099511627776']],
      ['constructor', 'Error: RoaringBitmap64::constructor - out of memory'],
      ['after', 5, true],
    ]);
  });
});
