'use strict';
// What a call that returns a new bitmap or array costs beyond the library: for two bitmaps of one container each
// (10k values, half of [0, 20000): one bitset container), the module's figure against the same CRoaring calls made
// from C++ (bench/native/floor.cpp) plus one empty native method call (the call floor, has.call), in fresh processes
// several times; prints the median (and the range) of module ÷ (C++ floor + empty call) for each member, against
// the floor as it runs in the suite and against the floor in cold mode (every batch after a write over 64 MiB, as
// the JavaScript batches come after a full collection).
//   node bench/fixed-cost.js [--runs=5] [--sizes=10000] [--dists=half]

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { median } = require('./lib/harness.js');
const { makeDataSet, writeDataSet } = require('./lib/data.js');
const { buildFloor } = require('./native/build.js');

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const given = argv.find((a) => a.startsWith(`--${name}=`));
  return given ? given.slice(name.length + 3) : fallback;
};
const runs = Number(option('runs', 5));
const sizes = option('sizes', '10000');
const dists = option('dists', 'half');

// Members and the floor each is held against; toUint32Array is timed per value, the others per call.
const members = [
  ['and', 'and'],
  ['or', 'or'],
  ['xor', 'xor'],
  ['andNot', 'andNot'],
  ['intersection', 'and'],
  ['union', 'or'],
  ['symmetricDifference', 'xor'],
  ['difference', 'andNot'],
  ['clone', 'clone'],
  ['toUint32Array', 'toUint32Array'],
];
const perValue = new Set(['toUint32Array']);

/** The cold floor's figures for one data set: { op: ns per unit }. */
function coldFloor(binary, prefix) {
  const result = spawnSync(binary, [prefix, '7', 'cold'], { encoding: 'utf8', maxBuffer: 1 << 24 });
  if (result.status !== 0) throw new Error(`fixed-cost: the cold floor failed: ${result.stderr}`);
  const out = {};
  for (const line of result.stdout.trim().split('\n')) {
    const [op, value] = line.split('\t');
    out[op] = Number(value);
  }
  return out;
}

const figures = {};
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-fixed-'));
try {
  const { binary } = buildFloor();
  const prefixes = {};
  for (const dist of dists.split(',')) {
    for (const n of sizes.split(',').map(Number)) prefixes[`${dist}-${n}`] = writeDataSet(tmp, makeDataSet(dist, n));
  }
  for (let i = 0; i < runs; i++) {
    process.stderr.write(`fixed-cost: run ${i + 1} of ${runs}\n`);
    const json = path.join(tmp, `run${i}.json`);
    const ops = ['has.call', ...new Set(members.map(([m]) => m))].join(',');
    const result = spawnSync(process.execPath,
      [path.join(__dirname, 'index.js'), '--contenders=bitmap32', '--no-extras', '--json', json, `--sizes=${sizes}`,
        `--dists=${dists}`, `--ops=${ops}`],
      { stdio: ['ignore', 'ignore', 'inherit'] });
    if (result.status !== 0) process.exit(result.status || 1);
    for (const [key, entry] of Object.entries(JSON.parse(fs.readFileSync(json, 'utf8')).data)) {
      const cold = coldFloor(binary, prefixes[key]);
      const call = entry.figures['has.call'] && entry.figures['has.call'].bitmap32;
      for (const [member, floorName] of members) {
        const m = entry.figures[member] && entry.figures[member].bitmap32;
        const f = entry.floor[floorName];
        if (!m || m.ns === undefined || !f || !Number.isFinite(f.ns) || !call || call.ns === undefined) continue;
        // Per value, the one call is spread over the values.
        const callShare = perValue.has(member) ? call.ns / entry.n : call.ns;
        const floor = f.ns + callShare;
        const coldTotal = cold[floorName] + callShare;
        const row = ((figures[key] = figures[key] || {})[member] = figures[key][member] ||
          { ratio: [], module: [], floor: [], cold: [], coldRatio: [] });
        row.ratio.push(m.ns / floor);
        row.module.push(m.ns);
        row.floor.push(floor);
        row.cold.push(coldTotal);
        row.coldRatio.push(m.ns / coldTotal);
      }
    }
  }
} finally {
  fs.rmSync(tmp, { recursive: true, force: true });
}

const unit = (member) => (perValue.has(member) ? 'ns/value' : 'ns/call');
const lines = [];
for (const [key, rows] of Object.entries(figures)) {
  lines.push(`${key}: module ÷ (C++ floor + empty native call), ${runs} runs; medians in ns`, '');
  lines.push('| member | unit | module | floor + call | ratio: median (range) | cold floor + call | ratio to it: median (range) |',
    '|---|---|--:|--:|--:|--:|--:|');
  const spread = (r) => `${median(r).toFixed(2)} (${Math.min(...r).toFixed(2)}–${Math.max(...r).toFixed(2)})`;
  for (const [member, row] of Object.entries(rows)) {
    lines.push(`| ${member} | ${unit(member)} | ${median(row.module).toFixed(1)} | ${median(row.floor).toFixed(1)} | ${spread(row.ratio)} | ` +
      `${median(row.cold).toFixed(1)} | ${spread(row.coldRatio)} |`);
  }
  lines.push('');
}
process.stdout.write(`${lines.join('\n')}\n`);
