'use strict';
// One memory reading, run in a fresh process so that earlier allocations cannot be reused unseen:
//   node --expose-gc bench/memory.js <contender> <sorted values file> <target MiB>
// Builds instances of the contender from the same sorted values until the resident set has grown by the target
// (or 400 instances), keeps them all alive, collects garbage, and prints the retained bytes per value as JSON.
// Growth of the resident set counts everything: the JavaScript heap, array buffers and the module's native memory.

const { factories } = require('./lib/contenders.js');
const { readU32 } = require('./lib/data.js');

const [name, file, targetMiB] = process.argv.slice(2);
const contender = factories[name]();
const values = readU32(file);
const target = Number(targetMiB) * 1048576;

function settle() {
  for (let i = 0; i < 4; i++) global.gc();
}

// One instance first, dropped, so that code and lazily made structures are not counted.
contender.from(values);
settle();
const before = process.memoryUsage().rss;
const kept = [];
while (kept.length < 400) {
  kept.push(contender.from(values));
  if (process.memoryUsage.rss() - before >= target) break;
}
settle();
const after = process.memoryUsage().rss;
const bytesPerValue = (after - before) / (kept.length * values.length);
process.stdout.write(JSON.stringify({ bytesPerValue, instances: kept.length, check: kept.length && contender.digest(kept[0]) }));
