'use strict';
// Frozen 64-bit bitmaps: sets of 64-bit ids (here, events keyed by a 32-bit shard in the high half) written into one
// file, mapped read-only and read through frozen RoaringBitmap64 views, and one more image read in place from bytes
// in memory. Views answer every read-only member; algebra over views gives ordinary bitmaps.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { RoaringBitmap64 } = require('bitmap32');

const HOURS = 48;

// One bitmap of event ids per hour: a run of ids in each of 8 shards, and a few scattered ones.
const hours = [];
for (let hour = 0; hour < HOURS; hour++) {
  const events = new RoaringBitmap64();
  for (let shard = 0n; shard < 8n; shard++) {
    const base = (shard << 32n) + BigInt(hour) * 1000n;
    events.addRange(base, base + 20000n);
  }
  events.add(2n ** 63n + BigInt(hour));
  events.runOptimize();
  hours.push(events);
}
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-'));
const fileName = path.join(dir, 'hours.roaring64');
fs.writeFileSync(fileName, Buffer.concat(hours.map((events) => events.serialize())));
console.log(`wrote ${HOURS} bitmaps into hours.roaring64: ${fs.statSync(fileName).size} bytes`);

const file = RoaringBitmap64.openFile(fileName);
const views = [...file];
console.log(`opened ${file.length} images as views: isFrozen ${views[0].isFrozen}, ${views[0].size} events in hour 0`);
console.log(`events in both hour 0 and hour 1: ${views[0].andCardinality(views[1])}`);
const union = RoaringBitmap64.orMany(views);
console.log(`the union of every hour is an ordinary bitmap: isFrozen ${union.isFrozen}, ${union.size} events`);
console.log(`every view equals the bitmap written: ${views.every((view, hour) => view.isEqual(hours[hour]))}`);

try {
  views[0].add(1n);
} catch (error) {
  console.log(`a view refuses to change: ${error.message}`);
}

// Bytes in memory: an array with a buffer of its own is taken over (detached), with no copy.
const bytes = new Uint8Array(hours[7].serialize());
const inMemory = RoaringBitmap64.view(bytes);
console.log(`a view over bytes in memory: ${inMemory.size} events, the buffer's length is now ${bytes.length}`);

file.close();
try {
  views[0].size;
} catch (error) {
  console.log(`after close: ${error.message}`);
}
fs.rmSync(dir, { recursive: true, force: true });
