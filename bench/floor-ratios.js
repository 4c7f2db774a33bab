'use strict';
// The binding against its floor, robust to a noisy machine: runs the suite for the module and the C++ floor only,
// several times in fresh processes, and prints for each operation the median (and the range) of the ratio
// bitmap32 ÷ floor over the runs.
//   node bench/floor-ratios.js [--runs=3] [--sizes=1000000] [--dists=sparse,dense,clustered]

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { median } = require('./lib/harness.js');

const argv = process.argv.slice(2);
const runsArg = argv.find((a) => a.startsWith('--runs='));
const runs = runsArg ? Number(runsArg.slice(7)) : 3;
const passThrough = argv.filter((a) => a.startsWith('--sizes=') || a.startsWith('--dists='));
if (!passThrough.some((a) => a.startsWith('--sizes='))) passThrough.push('--sizes=1000000');

// The floor of for...of is the library's batched read.
const floorOf = { forOf: 'walk' };

const ratios = {};
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-floor-'));
try {
  for (let i = 0; i < runs; i++) {
    process.stderr.write(`floor-ratios: run ${i + 1} of ${runs}\n`);
    const json = path.join(tmp, `run${i}.json`);
    const result = spawnSync(process.execPath, [path.join(__dirname, 'index.js'), '--contenders=bitmap32', '--no-extras', '--json', json, ...passThrough], {
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    if (result.status !== 0) process.exit(result.status || 1);
    const data = JSON.parse(fs.readFileSync(json, 'utf8')).data;
    for (const [key, entry] of Object.entries(data)) {
      for (const [op, figures] of Object.entries(entry.figures)) {
        const m = figures.bitmap32;
        const f = entry.floor[floorOf[op] || op];
        if (!m || m.ns === undefined || !f || !Number.isFinite(f.ns)) continue;
        ((ratios[key] = ratios[key] || {})[op] = ratios[key][op] || []).push(m.ns / f.ns);
      }
    }
  }
} finally {
  fs.rmSync(tmp, { recursive: true, force: true });
}

const keys = Object.keys(ratios);
const ops = [...new Set(keys.flatMap((k) => Object.keys(ratios[k])))];
const lines = [`| operation | ${keys.map((k) => `${k}: median (range)`).join(' | ')} |`, `|---|${keys.map(() => '--:|').join('')}`];
for (const op of ops) {
  const cells = keys.map((k) => {
    const r = ratios[k][op];
    if (!r) return '—';
    return `${median(r).toFixed(2)} (${Math.min(...r).toFixed(2)}–${Math.max(...r).toFixed(2)})`;
  });
  lines.push(`| ${op} | ${cells.join(' | ')} |`);
}
process.stdout.write(`bitmap32 ÷ C++ floor over ${runs} runs\n\n${lines.join('\n')}\n`);
