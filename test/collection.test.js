'use strict';
// Bitmaps the collector frees: large storage goes to a thread of the process to be freed, off the collector's
// pause. What must hold: the live bitmaps are untouched, more is dropped than the queue takes (the rest is freed at
// once), and neither a Worker nor the process waits for or trips over storage still queued when it ends.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const packageRoot = path.join(__dirname, '..');

// Each round makes bitmaps above the hand-over thresholds of both classes (many containers; many bytes) and drops
// them; a survivor of each kind is checked after every collection.
const churn = (rounds, perRound) => `
  const { RoaringBitmap32, RoaringBitmap64 } = require(${JSON.stringify(packageRoot)});
  const makers = {
    containers32() { const b = new RoaringBitmap32(); for (let k = 0; k < 6000; k++) b.add(k * 65536 + (k % 977)); return b; },
    bitsets32() { const b = new RoaringBitmap32(); for (let k = 0; k < 1200; k++) b.addRange(k * 65536, k * 65536 + 40000); b.removeRunCompression(); return b; },
    buckets64() { const b = new RoaringBitmap64(); for (let h = 0n; h < 6000n; h++) b.add((h << 32n) | (h * 7n)); return b; },
  };
  const survivors = Object.fromEntries(Object.entries(makers).map(([name, make]) => [name, make()]));
  const expected = Object.fromEntries(Object.entries(survivors).map(([name, b]) => [name, b.serialize()]));
  for (let round = 0; round < ${rounds}; round++) {
    for (const make of Object.values(makers)) for (let i = 0; i < ${perRound}; i++) make().add(1);
    gc();
    for (const [name, b] of Object.entries(survivors)) {
      if (!b.serialize().equals(expected[name])) throw new Error(name + ' changed in round ' + round);
    }
  }
`;

function run(args) {
  const result = spawnSync(process.execPath, ['--expose-gc', ...args], { encoding: 'utf8', timeout: 120000 });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}

describe('collected bitmaps', () => {
  it('free large storage off the pause while the live bitmaps stay as they were', () => {
    run(['-e', churn(8, 4)]);
    // 30 bitmaps of 10 MB of bitsets in one collection: more than may wait at once, so some is freed in the pause.
    run(['-e', churn(2, 30)]);
  });

  it('let a process exit, and a Worker end, with storage still queued', () => {
    run(['-e', `${churn(2, 4)}; process.exit(0)`]);
    const inWorker = `
      const { Worker } = require('node:worker_threads');
      const workers = [];
      for (let i = 0; i < 3; i++) {
        workers.push(new Promise((resolve, reject) => {
          const worker = new Worker(${JSON.stringify(churn(2, 4))}, { eval: true });
          worker.on('error', reject);
          worker.on('exit', (code) => (code === 0 ? resolve() : reject(new Error('worker exited with ' + code))));
        }));
      }
      Promise.all(workers).then(() => console.log('workers done'));
    `;
    assert.match(run(['-e', inWorker]), /workers done/);
  });
});
