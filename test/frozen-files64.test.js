'use strict';
// Frozen 64-bit bitmaps over memory-mapped files of portable 64-bit images (RoaringBitmap64.openFile).
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { RoaringBitmap64 } = require('..');
const { fixtures } = require('./helpers/bigint-model.js');
const { settle } = require('./helpers/frozen.js');

const INVALID = { name: 'Error', message: 'RoaringBitmap64::deserialize - invalid portable 64-bit image' };

describe('RoaringBitmap64.openFile', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-frozen64-'));
  process.once('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  const large = new RoaringBitmap64();
  for (let i = 0n; i < 300000n; i += 3n) large.add((5n << 32n) + i);
  // Decoded copies, whose storage (and so statistics) is what a view's is.
  const images = [...fixtures().map(([, values]) => new RoaringBitmap64(values)), large].map((b) => RoaringBitmap64.deserialize(b.serialize()));
  const last = images.length - 1;

  function writeImages(name, bitmaps) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, Buffer.concat(bitmaps.map((b) => b.serialize())));
    return file;
  }

  const mapped = (file) => fs.readFileSync('/proc/self/maps', 'utf8').includes(file);

  it('gives each image as a frozen RoaringBitmap64, read in place wherever it starts', () => {
    const file = RoaringBitmap64.openFile(writeImages('images.bin', images));
    assert.equal(Object.prototype.toString.call(file), '[object RoaringBitmap64File]');
    assert.equal(file.length, images.length);
    const views = [...file];
    views.forEach((view, i) => {
      assert.equal(view instanceof RoaringBitmap64 && view.isFrozen, true, `image ${i}`);
      assert.deepEqual(view.toArray(), images[i].toArray(), `image ${i}`);
      assert.deepEqual(view.statistics(), images[i].statistics(), `image ${i}`);
    });
    assert.equal(file.view(3).andCardinality(file.view(last)), images[3].andCardinality(images[last]));
    assert.throws(() => file.view(0).add(1n), { name: 'TypeError', message: /^RoaringBitmap64::add - cannot change a frozen bitmap/ });
    for (const index of [-1, images.length, 1.5, '1', undefined]) {
      assert.throws(() => file.view(index), { name: 'RangeError', message: 'RoaringBitmap64File.view: index must be an integer from 0 to length - 1' });
    }
  });

  it('throws from its views once closed, and lets go of the mapping when closed or when the last view is collected', async () => {
    const name = writeImages('closed.bin', images);
    const file = RoaringBitmap64.openFile(name);
    const read = file.view(last);
    const unread = file.view(3);
    assert.equal(read.size, large.size);
    file.close();
    assert.equal(file.closed, true);
    assert.equal(mapped(name), false);
    const closedError = { name: 'Error', message: 'RoaringBitmap64 view - the file of this view was closed' };
    assert.throws(() => read.size, closedError);
    assert.throws(() => unread.has(3n), closedError);
    assert.throws(() => large.isSubset(read), closedError);
    assert.throws(() => file.view(0), { message: 'RoaringBitmap64File - the file was closed' });

    const kept = writeImages('collected.bin', images);
    let other = RoaringBitmap64.openFile(kept);
    let view = other.view(last);
    other = null;
    await settle();
    assert.equal(mapped(kept), true);
    assert.equal(view.size, large.size);
    view = null;
    await settle();
    assert.equal(mapped(kept), false);
  });

  it('refuses a file that is not a sequence of portable 64-bit images, and checks containers at the first read', () => {
    const bad = path.join(dir, 'bad.bin');
    const first = images[1].serialize();
    fs.writeFileSync(bad, Buffer.concat([first, Buffer.from([1, 2, 3])]));
    assert.throws(() => RoaringBitmap64.openFile(bad), { message: `RoaringBitmap64.openFile: the bytes at offset ${first.length} are not a portable 64-bit image` });
    assert.throws(() => RoaringBitmap64.openFile(path.join(dir, 'missing.bin')), /^Error: RoaringBitmap64.openFile: cannot map the file: No such file/);
    const notPath = { name: 'TypeError', message: 'RoaringBitmap64.openFile: path must be a string or a file URL, without NUL characters' };
    for (const value of [42, undefined, Buffer.from('x'), 'a\0b']) assert.throws(() => RoaringBitmap64.openFile(value), notPath);
    const empty = path.join(dir, 'empty.bin');
    fs.writeFileSync(empty, '');
    assert.equal(RoaringBitmap64.openFile(new URL(`file://${empty}`)).length, 0);
    // A bitset whose stated count its bits do not hold: the header walks, the first read refuses it.
    const damaged = Buffer.from(large.serialize());
    damaged[damaged.length - 1] ^= 0x80;
    const name = path.join(dir, 'damaged.bin');
    fs.writeFileSync(name, Buffer.concat([first, damaged]));
    const file = RoaringBitmap64.openFile(name);
    assert.equal(file.length, 2);
    assert.equal(file.view(0).isEqual(images[1]), true);
    assert.throws(() => file.view(1).size, INVALID);
  });
});
