'use strict';
// Frozen bitmaps: malformed images, and views over memory-mapped files (RoaringBitmap32.openFile).
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { RoaringBitmap32 } = require('..');
const { settle, decoderError, bitmapOf, shapes, other, agreesWithDecoder } = require('./helpers/frozen.js');

describe('malformed images', () => {
  /** The image of an array container with its values in the given order. */
  function arrayImage(values) {
    const image = Buffer.alloc(8 + 8 + 2 * values.length);
    image.writeUInt32LE(12346, 0);
    image.writeUInt32LE(1, 4);
    image.writeUInt16LE(0, 8);
    image.writeUInt16LE(values.length - 1, 10);
    image.writeUInt32LE(16, 12);
    values.forEach((v, i) => image.writeUInt16LE(v, 16 + 2 * i));
    return image;
  }

  /** The image of one run container (run-format cookie, fewer than 4 containers: no offsets). */
  function runImage(runs, cardinality) {
    const image = Buffer.alloc(4 + 1 + 4 + 2 + 4 * runs.length);
    image.writeUInt32LE(12347, 0);
    image[4] = 1;
    image.writeUInt16LE(0, 5);
    image.writeUInt16LE(cardinality - 1, 7);
    image.writeUInt16LE(runs.length, 9);
    runs.forEach(([start, length], i) => {
      image.writeUInt16LE(start, 11 + 4 * i);
      image.writeUInt16LE(length, 13 + 4 * i);
    });
    return image;
  }

  const bitsetImage = (() => {
    const image = Buffer.from(bitmapOf((b) => { for (let i = 0; i < 20000; i += 2) b.add(i); }, false).serialize(true));
    image[image.length - 1] = 0xff; // bits beyond the stated cardinality
    return image;
  })();

  it('refuse a damaged header at open and a damaged container at its first read, with the decoder\'s error', () => {
    const atOpen = [
      ['an unknown cookie', Buffer.from([1, 2, 3, 4, 5, 6, 7, 8])],
      ['a truncated header', arrayImage([1, 2, 3]).subarray(0, 12)],
      ['a truncated container', arrayImage([1, 2, 3]).subarray(0, 19)],
      ['too many containers', Buffer.from([0x3a, 0x30, 0, 0, 1, 0, 1, 0])],
    ];
    for (const [label, bytes] of atOpen) {
      assert.throws(() => RoaringBitmap32.deserialize(bytes, true), decoderError, label);
      assert.throws(() => RoaringBitmap32.view(bytes), decoderError, label);
    }
    const atFirstRead = [
      ['an array out of order', arrayImage([5, 3, 9])],
      ['an array with a repeated value', arrayImage([3, 3, 9])],
      ['a bitset that does not hold its cardinality', bitsetImage],
      ['runs that touch', runImage([[0, 4], [5, 2]], 8)],
      ['runs out of order', runImage([[10, 1], [0, 1]], 4)],
      ['runs past 65535', runImage([[65530, 10]], 11)],
      ['runs that do not add up to the cardinality', runImage([[0, 4]], 6)],
    ];
    for (const [label, bytes] of atFirstRead) {
      assert.throws(() => RoaringBitmap32.deserialize(bytes, true), decoderError, label);
      const view = RoaringBitmap32.view(Buffer.from(bytes));
      assert.equal(view.isFrozen, true);
      assert.throws(() => view.size, decoderError, label);
      assert.throws(() => view.has(3), decoderError, `${label}: again`);
      assert.throws(() => other.andCardinality(view), decoderError, `${label}: as an argument`);
      assert.throws(() => RoaringBitmap32.orMany([other, view]), decoderError, `${label}: in an array`);
      assert.throws(() => new RoaringBitmap32(view), decoderError, `${label}: copied`);
      assert.throws(() => [...view], decoderError, `${label}: iterated`);
    }
  });

  it('refuse the crash-prone inputs of CRoaring\'s own test data', () => {
    // tests/testdata/crashproneinput1.bin to crashproneinput5.bin of the CRoaring repository.
    for (const hex of ['3b303b30ff000075', '3a30000030303030', '3b303030', '3b300104f62655', '3b303030']) {
      const bytes = Buffer.from(hex, 'hex');
      assert.throws(() => RoaringBitmap32.deserialize(bytes, true), decoderError, hex);
      assert.throws(() => RoaringBitmap32.view(Buffer.from(bytes)).size, decoderError, hex);
    }
  });

  it('refuse every image the decoder refuses, and read every other as the decoder does', () => {
    agreesWithDecoder({
      sources: shapes.map(([, make]) => make().serialize(true)).filter((image) => image.length < 20000),
      seed: 12345,
      decode: (bytes) => RoaringBitmap32.deserialize(bytes, true),
      view: (bytes) => RoaringBitmap32.view(bytes),
      refusal: /^RoaringBitmap32::deserialize - portable deserialization failed$/,
    });
  });
});

describe('RoaringBitmap32.openFile', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-frozen-'));
  process.once('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  const images = [
    bitmapOf((b) => b.addRange(0, 100)), // 15 bytes: every image after it starts at an odd offset
    bitmapOf((b) => { for (let i = 0; i < 300000; i += 3) b.add(i); }, false),
    bitmapOf((b) => b.addMany([1, 2, 3, 70000, 4294967295])),
    new RoaringBitmap32(),
    bitmapOf((b) => { b.addRange(100, 200000); b.add(300000); }),
  ];

  function mapped(file) {
    return fs.readFileSync('/proc/self/maps', 'utf8').includes(file);
  }

  function writeImages(name, bitmaps) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, Buffer.concat(bitmaps.map((b) => b.serialize(true))));
    return file;
  }

  it('gives each image as a frozen view, read in place wherever it starts', () => {
    assert.equal(images[0].serialize(true).length % 2, 1);
    const file = RoaringBitmap32.openFile(writeImages('images.bin', images));
    assert.equal(file.length, images.length);
    assert.equal(Object.prototype.toString.call(file), '[object RoaringBitmap32File]');
    const views = [...file];
    assert.equal(views.length, images.length);
    views.forEach((view, i) => {
      assert.equal(view.isFrozen, true);
      assert.deepEqual(view.toArray(), images[i].toArray(), `image ${i}`);
      assert.deepEqual(view.statistics(), images[i].statistics(), `image ${i}`);
    });
    assert.equal(file.view(1).andCardinality(file.view(4)), images[1].andCardinality(images[4]));
    for (const index of [-1, 5, 1.5, '1', undefined]) assert.throws(() => file.view(index), RangeError);
  });

  it('throws from its views once closed, and lets go of the mapping', () => {
    const name = writeImages('closed.bin', images);
    const file = RoaringBitmap32.openFile(name);
    const read = file.view(2);
    const unread = file.view(1);
    assert.equal(read.size, 5);
    const iterator = file.view(4)[Symbol.iterator]();
    iterator.next();
    assert.equal(mapped(name), true);
    file.close();
    file.close();
    assert.equal(file.closed, true);
    assert.equal(mapped(name), false);
    const closedError = { name: 'Error', message: 'RoaringBitmap32 view - the file of this view was closed' };
    assert.throws(() => read.size, closedError);
    assert.throws(() => unread.has(3), closedError);
    assert.throws(() => other.isSubset(read), closedError);
    assert.throws(() => { for (let i = 0; i < 5000; i++) iterator.next(); }, closedError);
    assert.throws(() => file.view(0), { message: 'RoaringBitmap32File - the file was closed' });
    assert.equal(read.isFrozen, true);
  });

  it('keeps the mapping while a view lives, and releases it when the last one is collected', async () => {
    const name = writeImages('collected.bin', images);
    let file = RoaringBitmap32.openFile(name);
    let view = file.view(4);
    file = null;
    await settle();
    assert.equal(mapped(name), true);
    assert.equal(view.size, images[4].size);
    view = null;
    await settle();
    assert.equal(mapped(name), false);
  });

  it('lets go of the mapping when a Worker that opened the file ends without closing it', async () => {
    const { Worker } = require('node:worker_threads');
    const name = writeImages('worker.bin', images);
    const worker = new Worker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const { RoaringBitmap32 } = require(workerData.module);
      const file = RoaringBitmap32.openFile(workerData.name);
      globalThis.kept = [file, file.view(4)];
      parentPort.postMessage(globalThis.kept[1].size);
    `, { eval: true, workerData: { module: path.join(__dirname, '..'), name } });
    const [size] = await Promise.all([new Promise((resolve) => worker.once('message', resolve)), new Promise((resolve) => worker.once('exit', resolve))]);
    assert.equal(size, images[4].size);
    assert.equal(mapped(name), false);
  });

  it('walks the header of every kind of image that follows a large one, and finds where a damaged one begins', () => {
    // After a large image the next header is read from the file rather than touched in the mapping: the cases cover
    // each way that read answers (the image whole in the read, a header longer than the read, a run-format image
    // larger than the read, which is walked in the mapping) and each refusal.
    const large = bitmapOf((b) => { for (let i = 0; i < 300000; i += 3) b.add(i); }, false);
    const manyArrays = bitmapOf((b) => { for (let i = 0; i < 300 * 65536; i += 65536) b.addMany([i, i + 7, i + 9]); }, false);
    const largeRuns = bitmapOf((b) => { for (let i = 0; i < 200 * 65536; i += 65536) { b.addRange(i, i + 30000); b.addMany([i + 40000, i + 40002]); } });
    const truncated = (bitmap, cut) => bitmap.serialize(true).subarray(0, bitmap.serialize(true).length - cut);
    const cases = [
      ['a small image', [large, images[2], large]],
      ['a header longer than one read', [large, manyArrays, manyArrays, images[3]]],
      ['a large run-format image', [large, largeRuns, large]],
      ['an empty image last', [large, large, new RoaringBitmap32()]],
    ];
    for (const [label, bitmaps] of cases) {
      const file = RoaringBitmap32.openFile(writeImages(`walk-${bitmaps.length}-${label.length}.bin`, bitmaps));
      assert.equal(file.length, bitmaps.length, label);
      [...file].forEach((view, i) => assert.equal(view.isEqual(bitmaps[i]), true, `${label}: image ${i}`));
      file.close();
    }
    const head = large.serialize(true);
    const refusals = [
      // [label, bytes, whether an image follows them]
      ['an unknown cookie', Buffer.from([1, 2, 3, 4, 5, 6, 7, 8]), true],
      ['keys out of order', (() => { const bytes = Buffer.from(manyArrays.serialize(true)); bytes.writeUInt16LE(0, 8 + 4 * 5); return bytes; })(), true],
      ['a container past the end of the file', truncated(large, 1), false],
      ['a header past the end of the file', truncated(manyArrays, manyArrays.serialize(true).length - 20), false],
      ['a run-format image cut short by the end of the file', truncated(largeRuns, 3), false],
    ];
    for (const [label, bytes, followed] of refusals) {
      const name = path.join(dir, `refused-${label.length}.bin`);
      fs.writeFileSync(name, Buffer.concat([head, head, bytes, followed ? head : Buffer.alloc(0)]));
      assert.throws(() => RoaringBitmap32.openFile(name), { message: `RoaringBitmap32.openFile: the bytes at offset ${2 * head.length} are not a portable image` }, label);
    }
  });

  it('refuses an image changed in place after open at its first read, never reading past what open counted', () => {
    // Two array containers of 4 values each, at an odd offset of the file so that both are copied at the check. After
    // open the first is made 5 values long and the second 3: the header still walks, but its copies need a word more
    // than open counted.
    const image = new RoaringBitmap32([1, 2, 3, 4, 65537, 65538, 65539, 65540]).serialize(true);
    const name = path.join(dir, 'changed.bin');
    fs.writeFileSync(name, Buffer.concat([images[0].serialize(true), image]));
    const file = RoaringBitmap32.openFile(name);
    const view = file.view(1);
    const header = images[0].serialize(true).length + 8;
    const fd = fs.openSync(name, 'r+');
    fs.writeSync(fd, Buffer.from([4, 0]), 0, 2, header + 2);
    fs.writeSync(fd, Buffer.from([2, 0]), 0, 2, header + 6);
    fs.closeSync(fd);
    assert.throws(() => view.size, decoderError);
    assert.throws(() => file.view(1).has(1), decoderError);
    assert.equal(file.view(0).size, 100);
    file.close();
  });

  it('refuses a file that is not a sequence of portable images, and reads an empty one as no images', () => {
    const bad = path.join(dir, 'bad.bin');
    fs.writeFileSync(bad, Buffer.concat([images[2].serialize(true), Buffer.from([1, 2, 3])]));
    assert.throws(() => RoaringBitmap32.openFile(bad), { message: `RoaringBitmap32.openFile: the bytes at offset ${images[2].serialize(true).length} are not a portable image` });
    const empty = path.join(dir, 'empty.bin');
    fs.writeFileSync(empty, '');
    assert.equal(RoaringBitmap32.openFile(empty).length, 0);
    assert.throws(() => RoaringBitmap32.openFile(path.join(dir, 'missing.bin')), /cannot map the file: No such file/);
    assert.throws(() => RoaringBitmap32.openFile(dir), /cannot map the file/);
    const notPath = { name: 'TypeError', message: 'RoaringBitmap32.openFile: path must be a string or a file URL, without NUL characters' };
    for (const value of [42, undefined, Buffer.from('x'), 'a\0b']) assert.throws(() => RoaringBitmap32.openFile(value), notPath);
    assert.equal(RoaringBitmap32.openFile(new URL(`file://${empty}`)).length, 0);
  });
});
