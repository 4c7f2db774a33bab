'use strict';
// Reading bitmaps where they lie: a file of 1,000 portable images is mapped read-only and each image is read through
// a frozen view, so opening the file reads only the images' headers and no image is decoded or copied. Views answer
// every read-only member, and algebra over views gives ordinary bitmaps; clone() gives a copy that can change.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { RoaringBitmap32 } = require('bitmap32');

const DAYS = 1000;

// One bitmap of user ids per day, written one image after another (seeded, so runs are repeatable).
let seed = 11;
const random = () => (seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296;
const days = [];
for (let day = 0; day < DAYS; day++) {
  const users = RoaringBitmap32.fromRange(day * 50, day * 50 + 30000);
  for (let i = 0; i < 500; i++) users.add(Math.floor(random() * 10000000));
  users.runOptimize();
  days.push(users);
}
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-'));
const fileName = path.join(dir, 'days.roaring');
fs.writeFileSync(fileName, Buffer.concat(days.map((users) => users.serialize(true))));
console.log(`wrote ${DAYS} bitmaps into days.roaring: ${fs.statSync(fileName).size} bytes`);

// Opening maps the file and walks the image headers; view(i) reads image i in place.
const started = process.hrtime.bigint();
const file = RoaringBitmap32.openFile(fileName);
const views = [...file];
const openMs = Number(process.hrtime.bigint() - started) / 1e6;
console.log(`opened ${file.length} images as views in ${openMs.toFixed(1)} ms`);

const first = views[0];
console.log(`day 0 is a frozen bitmap of ${first.size} users: isFrozen ${first.isFrozen}`);
console.log(`users active on day 0 and day 200: ${first.andCardinality(views[200])}`);
const both = RoaringBitmap32.and(views[10], views[11]);
console.log(`an intersection of two views is an ordinary bitmap: isFrozen ${both.isFrozen}, ${both.size} users`);
const same = views.every((view, day) => view.isEqual(days[day]));
console.log(`every view equals the bitmap written: ${same}`);

try {
  first.add(1);
} catch (error) {
  console.log(`a view refuses to change: ${error.message}`);
}
const copy = first.clone().add(1);
console.log(`its clone can change: ${copy.has(1)}`);

// Bytes in memory. A small Buffer is a slice of Node.js's shared pool, which the view copies; an array with a buffer
// of its own that holds only the image is taken over (detached, no copy).
const pooled = days[5].serialize(true);
RoaringBitmap32.view(pooled);
console.log(`a view of a pooled Buffer copied it: its length is still ${pooled.length}`);
const own = new Uint8Array(days[5].serialize(true));
const inMemory = RoaringBitmap32.view(own);
console.log(`a view of ${inMemory.size} users took over a buffer of its own: its length is now ${own.length}`);

file.close();
try {
  first.size;
} catch (error) {
  console.log(`after close: ${error.message}`);
}
fs.rmSync(dir, { recursive: true, force: true });
