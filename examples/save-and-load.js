'use strict';
// Save bitmaps to a file in the portable Roaring format and read them back. The portable form is the published
// format that Roaring libraries in other languages (C, Java, Go, Python, ...) read and write too.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { RoaringBitmap32 } = require('bitmap32');

const bitmaps = {
  evens: RoaringBitmap32.fromRange(0, 1000000, 2),
  block: RoaringBitmap32.fromRange(5000000, 6000000),
  sparse: new RoaringBitmap32([1, 10, 100, 1000, 10000, 100000, 1000000, 4294967295]),
};

// File layout: for each bitmap, its name's length (1 byte), the name, the image's length (4 bytes, little-endian) and
// the portable image itself.
function save(file, named) {
  const parts = [];
  for (const [name, bitmap] of Object.entries(named)) {
    const image = bitmap.serialize(true);
    const header = Buffer.alloc(1 + Buffer.byteLength(name) + 4);
    header.writeUInt8(Buffer.byteLength(name), 0);
    header.write(name, 1);
    header.writeUInt32LE(image.length, header.length - 4);
    parts.push(header, image);
  }
  fs.writeFileSync(file, Buffer.concat(parts));
}

function load(file) {
  const bytes = fs.readFileSync(file);
  const named = {};
  let offset = 0;
  while (offset < bytes.length) {
    const nameLength = bytes.readUInt8(offset);
    const name = bytes.toString('utf8', offset + 1, offset + 1 + nameLength);
    offset += 1 + nameLength;
    const imageLength = bytes.readUInt32LE(offset);
    offset += 4;
    // A view into the file's bytes: nothing is copied before decoding.
    named[name] = RoaringBitmap32.deserialize(bytes.subarray(offset, offset + imageLength), true);
    offset += imageLength;
  }
  return named;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-example-'));
const file = path.join(dir, 'bitmaps.roaring');
try {
  save(file, bitmaps);
  console.log(`saved ${Object.keys(bitmaps).length} bitmaps to ${path.basename(file)}: ${fs.statSync(file).size} bytes`);
  for (const [name, bitmap] of Object.entries(bitmaps)) {
    const raw = bitmap.size * 4;
    console.log(`  ${name}: ${bitmap.size} values, ${bitmap.getSerializationSizeInBytes(true)} bytes portable (${raw} bytes as raw 32-bit values)`);
  }

  const loaded = load(file);
  for (const [name, bitmap] of Object.entries(loaded)) {
    if (!bitmap.isEqual(bitmaps[name])) throw new Error(`${name} did not survive the round trip`);
    console.log(`loaded ${name}: ${bitmap.size} values, equal to the saved bitmap`);
  }

  // Damaged bytes are refused, never turned into a wrong bitmap.
  const image = bitmaps.evens.serialize(true);
  try {
    RoaringBitmap32.deserialize(image.subarray(0, image.length - 100), true);
  } catch (error) {
    console.log(`a truncated image is refused: ${error.message}`);
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
