'use strict';
// Many bitmaps in one file, with no framing of their own: serializeInto writes each portable image straight into
// one buffer, and on the way back serializedSizeOf tells where each image ends, so that deserialize reads it through
// a subarray view (no copy). Here: one bitmap of user ids per day for 1,000 days.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { RoaringBitmap32 } = require('bitmap32');

const DAYS = 1000;

// Active users per day: a block of regulars that drifts, plus scattered visitors (seeded, so runs are repeatable).
let seed = 7;
const random = () => (seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296;
const days = [];
for (let day = 0; day < DAYS; day++) {
  const users = RoaringBitmap32.fromRange(day * 100, day * 100 + 20000);
  for (let i = 0; i < 300; i++) users.add(Math.floor(random() * 50000000));
  users.runOptimize();
  days.push(users);
}

// Writing: one buffer of the exact total size, each image written at its offset.
const total = days.reduce((sum, users) => sum + users.getSerializationSizeInBytes(true), 0);
const file = Buffer.alloc(total);
let at = 0;
for (const users of days) at += users.serializeInto(file.subarray(at), true);
const fileName = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-')), 'days.roaring');
fs.writeFileSync(fileName, file);
console.log(`wrote ${DAYS} bitmaps into ${path.basename(fileName)}: ${file.length} bytes`);

// Reading: walk the file image by image.
const bytes = fs.readFileSync(fileName);
const loaded = [];
for (let offset = 0; offset < bytes.length;) {
  const size = RoaringBitmap32.serializedSizeOf(bytes.subarray(offset), true);
  if (size === 0) throw new Error(`no complete image at byte ${offset}`);
  loaded.push(RoaringBitmap32.deserialize(bytes.subarray(offset, offset + size), true));
  offset += size;
}
const allEqual = loaded.length === DAYS && loaded.every((users, day) => users.isEqual(days[day]));
console.log(`read back ${loaded.length} bitmaps, ${allEqual ? 'each equal to the one written' : 'NOT EQUAL'}`);

// What the file answers: users active on both day 0 and day 150, and on every one of the first 30 days.
const both = RoaringBitmap32.and(loaded[0], loaded[150]);
console.log(`users active on day 0 and day 150: ${both.size}`);
const regulars = loaded.slice(0, 30).reduce((common, users) => RoaringBitmap32.and(common, users));
console.log(`users active on each of the first 30 days: ${regulars.size}, from ${regulars.minimum()} to ${regulars.maximum()}`);

// A cut file ends the walk with 0 where the last image should be, instead of a wrong size.
const cut = bytes.subarray(0, bytes.length - 1);
let whole = 0;
let offset = 0;
for (let size; (size = RoaringBitmap32.serializedSizeOf(cut.subarray(offset), true)) !== 0; offset += size) whole++;
console.log(`a copy cut by one byte: ${whole} whole images, then none at byte ${offset} of ${cut.length}`);

fs.rmSync(path.dirname(fileName), { recursive: true, force: true });
