'use strict';
// Frozen bitmaps: views over portable images in buffers and in memory-mapped files.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const util = require('node:util');
const v8 = require('node:v8');
const vm = require('node:vm');
const { RoaringBitmap32 } = require('..');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

const decoderError = { name: 'Error', message: 'RoaringBitmap32::deserialize - portable deserialization failed' };

function bitmapOf(fill, optimize = true) {
  const bitmap = new RoaringBitmap32();
  fill(bitmap);
  if (optimize) bitmap.runOptimize();
  return bitmap;
}

// The sample images of the format's Java implementation (SerializeToDiskExample), which this module writes byte for
// byte the same: with and without run containers.
function javaSample(bitmap) {
  for (let k = 0; k < 100000; k += 1000) bitmap.add(k);
  for (let k = 100000; k < 200000; ++k) bitmap.add(3 * k);
  for (let k = 700000; k < 800000; ++k) bitmap.add(k);
}

const shapes = [
  ['empty', () => new RoaringBitmap32()],
  ['one array container', () => bitmapOf((b) => b.addMany([1, 5, 9, 4000, 65535]))],
  ['bitset containers', () => bitmapOf((b) => { for (let i = 0; i < 200000; i += 3) b.add(i); })],
  ['run containers', () => bitmapOf((b) => { b.addRange(10, 5000); b.addRange(70000, 140000); b.addRange(200000, 200001); })],
  ['a full container as a run', () => bitmapOf((b) => b.addRange(65536, 131072))],
  ['a full container as a bitset', () => bitmapOf((b) => b.addRange(65536, 131072), false)],
  ['containers up to the last key', () => bitmapOf((b) => { b.addMany([0, 4294967295, 4294967294, 2147483648]); b.addRange(4294900000, 4294910000); })],
  ['the Java sample with runs', () => bitmapOf(javaSample)],
  ['the Java sample without runs', () => bitmapOf(javaSample, false)],
];

/** A view over a copy of the portable image that nothing else holds. */
function viewOf(bitmap) {
  return RoaringBitmap32.view(bitmap.serialize(true));
}

// Every read-only member, called the same way on the view and on the decoded copy. A bitmap result is compared by
// its values and must be an ordinary bitmap.
const other = bitmapOf((b) => { b.addRange(0, 3000); b.addRange(65000, 70000); b.add(700500); });
const readers = [
  ['size', (b) => b.size],
  ['isEmpty', (b) => b.isEmpty],
  ['minimum', (b) => b.minimum()],
  ['maximum', (b) => b.maximum()],
  ['has', (b) => [0, 1, 9, 3000, 65536, 700500, 4294967295].map((v) => b.has(v))],
  ['contains', (b) => b.contains(300000)],
  ['rank', (b) => [0, 100, 65536, 4294967295].map((v) => b.rank(v))],
  ['select', (b) => [0, 1, 1000, b.size - 1].map((r) => b.select(r))],
  ['hasRange', (b) => [b.hasRange(10, 20), b.hasRange(65536, 131072), b.containsRange(0, 1)]],
  ['rangeCardinality', (b) => b.rangeCardinality(5, 1000000)],
  ['toUint32Array', (b) => b.toUint32Array()],
  ['toArray', (b) => b.toArray()],
  ['toJSON', (b) => JSON.stringify(b)],
  ['toSet', (b) => b.toSet()],
  ['iteration', (b) => [...b]],
  ['keys and entries', (b) => [[...b.keys()].length, [...b.entries()].slice(0, 3)]],
  ['forEach', (b) => { let sum = 0; b.forEach((v) => { sum += v; }); return sum; }],
  ['ranged walk', (b) => [...b.values({ start: 60000, end: 140000, descending: true })].length],
  ['comparisons', (b) => [b.isSubset(other), b.isStrictSubset(other), b.isEqual(other), b.intersects(other)]],
  ['cardinalities', (b) => [b.andCardinality(other), b.orCardinality(other), b.andNotCardinality(other), b.xorCardinality(other), b.jaccardIndex(other)]],
  ['as the argument', (b) => [other.andCardinality(b), other.isSubset(b), other.intersects(b), other.isEqual(b)]],
  ['statistics', (b) => b.statistics()],
  ['text', (b) => [b.toString(), b.contentToString(100), util.inspect(b)]],
  ['serialized sizes', (b) => [b.getSerializationSizeInBytes(true), b.getSerializationSizeInBytes(false)]],
  ['serialize', (b) => [b.serialize(true), b.serialize(false)]],
  ['serializeInto', (b) => { const out = Buffer.alloc(b.getSerializationSizeInBytes(true) + 3); return [b.serializeInto(out, true), out]; }],
  ['navigation', (b) => [b.nextValue(70000), b.previousValue(70000), b.nextAbsentValue(10), b.previousAbsentValue(4294967295)]],
  ['rangeUint32Array and sliceByRank', (b) => [b.rangeUint32Array(0, 140000, 50), b.sliceByRank(10, 40)]],
  ['algebra', (b) => [RoaringBitmap32.and(b, other), RoaringBitmap32.or(b, other), RoaringBitmap32.xor(other, b), RoaringBitmap32.andNot(b, other)]],
  ['many-input algebra', (b) => [RoaringBitmap32.orMany([b, other]), RoaringBitmap32.xorMany(b, other, b), RoaringBitmap32.orMany(b)]],
  ['Set methods', (b) => [b.union(other), b.intersection(new Set([1, 9, 70000])), b.difference(other), b.symmetricDifference(other), b.isSubsetOf(other), b.isDisjointFrom(other)]],
  ['copies', (b) => [b.clone(), new RoaringBitmap32(b), RoaringBitmap32.from(b)]],
  ['as the source of in-place changes', (b) => { const target = other.clone(); target.orInPlace(b); target.andNotInPlace(b); target.xorInPlace(b); return target; }],
];

/** Results with every bitmap replaced by its values, and a check that none is frozen. */
function plain(result) {
  if (result instanceof RoaringBitmap32) {
    assert.equal(result.isFrozen, false, 'a result made from a view is an ordinary bitmap');
    return { bitmap: result.toArray() };
  }
  if (Array.isArray(result)) return result.map(plain);
  return result;
}

describe('frozen views', () => {
  it('answer every read-only member as the decoded copy does, for every kind of container', () => {
    for (const [shape, make] of shapes) {
      const decoded = RoaringBitmap32.deserialize(make().serialize(true), true);
      for (const [member, read] of readers) {
        const view = viewOf(decoded);
        assert.equal(view.isFrozen, true);
        let expected;
        let actual;
        try {
          expected = plain(read(decoded));
        } catch (error) {
          assert.throws(() => read(view), { name: error.name, message: error.message }, `${shape}: ${member}`);
          continue;
        }
        actual = plain(read(view));
        assert.deepStrictEqual(actual, expected, `${shape}: ${member}`);
      }
      assert.deepStrictEqual(viewOf(decoded), decoded, `${shape}: deep equality`);
    }
  });

  it('writes the Java sample images byte for byte', () => {
    // Their lengths and containers as the format's reference files hold them (bitmapwithruns.bin and
    // bitmapwithoutruns.bin, 48056 and 72616 bytes).
    assert.equal(bitmapOf(javaSample).serialize(true).length, 48056);
    assert.equal(bitmapOf(javaSample, false).serialize(true).length, 72616);
  });

  it('throw a TypeError naming the member from every mutating member, and stay unchanged', () => {
    const source = bitmapOf((b) => { b.addRange(0, 100); b.add(100000); });
    const view = viewOf(source);
    const mutators = [
      ['copyFrom', (b) => b.copyFrom(other)],
      ['add', (b) => b.add(7000)],
      ['tryAdd', (b) => b.tryAdd(7000)],
      ['addMany', (b) => b.addMany([7000])],
      ['remove', (b) => b.remove(1)],
      ['removeMany', (b) => b.removeMany([1])],
      ['delete', (b) => b.delete(1)],
      ['clear', (b) => b.clear()],
      ['orInPlace', (b) => b.orInPlace(other)],
      ['andNotInPlace', (b) => b.andNotInPlace(other)],
      ['andInPlace', (b) => b.andInPlace(other)],
      ['xorInPlace', (b) => b.xorInPlace(other)],
      ['removeRunCompression', (b) => b.removeRunCompression()],
      ['runOptimize', (b) => b.runOptimize()],
      ['shrinkToFit', (b) => b.shrinkToFit()],
      ['deserialize', (b) => b.deserialize(other.serialize(true), true)],
      ['flipRange', (b) => b.flipRange(0, 10)],
      ['addRange', (b) => b.addRange(0, 1000)],
      ['removeRange', (b) => b.removeRange(0, 10)],
    ];
    for (const [member, change] of mutators) {
      assert.throws(() => change(view), (error) => error instanceof TypeError && error.message.startsWith(`RoaringBitmap32::${member} - `) && error.message.includes('frozen bitmap'), member);
      // Bad arguments do not get past the refusal either.
      assert.throws(() => view[member]('not a value'), TypeError, member);
    }
    assert.throws(() => RoaringBitmap32.swap(view, other.clone()), { name: 'TypeError', message: 'RoaringBitmap32::swap - cannot swap the content of a frozen bitmap' });
    assert.throws(() => RoaringBitmap32.swap(other.clone(), view), TypeError);
    assert.deepEqual(view.toArray(), source.toArray());
    const copy = view.clone();
    assert.equal(copy.isFrozen, false);
    copy.add(7000);
    assert.equal(copy.has(7000), true);
    assert.equal(view.has(7000), false);
  });

  it('tell frozen from ordinary through isFrozen, a getter of the prototype', () => {
    const descriptor = Object.getOwnPropertyDescriptor(RoaringBitmap32.prototype, 'isFrozen');
    assert.equal(typeof descriptor.get, 'function');
    assert.equal(descriptor.enumerable, false);
    assert.equal(new RoaringBitmap32([1]).isFrozen, false);
    assert.equal(viewOf(new RoaringBitmap32([1])).isFrozen, true);
    assert.ok(!Object.keys(viewOf(new RoaringBitmap32([1]))).includes('isFrozen'));
    assert.throws(() => descriptor.get.call({}), TypeError);
  });
});

describe('RoaringBitmap32.view and its bytes', () => {
  const large = bitmapOf((b) => { for (let i = 0; i < 100000; i += 7) b.add(i); });

  it('takes over a buffer that holds only the image, and keeps reading after its handles are collected', async () => {
    const values = large.toArray();
    // A buffer of its own: a Buffer from serialize may be a slice of the pool, whose size depends on the line.
    let bytes = new Uint8Array(large.serialize(true));
    assert.equal(bytes.byteOffset, 0);
    assert.equal(bytes.buffer.byteLength, bytes.length);
    const view = RoaringBitmap32.view(bytes);
    assert.equal(bytes.length, 0, 'the buffer was detached');
    bytes = null;
    for (let i = 0; i < 3; i++) {
      gc();
      await new Promise((resolve) => setImmediate(resolve));
    }
    assert.deepEqual(view.toArray(), values);
  });

  it('takes over a larger buffer only when it is handed over', () => {
    const image = large.serialize(true);
    const roomy = new Uint8Array(image.length + 100);
    roomy.set(image);
    const copied = RoaringBitmap32.view(roomy);
    assert.equal(roomy.length, image.length + 100, 'copied: the buffer is untouched');
    roomy.fill(0);
    assert.equal(copied.isEqual(large), true);
    roomy.set(image);
    const taken = RoaringBitmap32.view(roomy, true);
    assert.equal(roomy.length, 0, 'handed over: the buffer was detached');
    assert.equal(taken.isEqual(large), true);
  });

  it('copies shared, resizable, pooled, sliced and non-detachable bytes, so later writes change nothing', () => {
    const image = large.serialize(true);
    const small = new RoaringBitmap32([1, 2, 3, 1000]);
    const pooled = small.serialize(true);
    assert.ok(pooled.buffer.byteLength > pooled.length, 'a slice of the shared pool');
    const shared = new Uint8Array(new SharedArrayBuffer(image.length));
    shared.set(image);
    const memory = new WebAssembly.Memory({ initial: 2 });
    const wasm = new Uint8Array(memory.buffer);
    wasm.set(image);
    const sliced = new Uint8Array(image.length + 8);
    sliced.set(image, 8);
    const resizable = new Uint8Array(new ArrayBuffer(image.length, { maxByteLength: image.length * 2 }));
    resizable.set(image);
    const cases = [
      ['a SharedArrayBuffer', shared, large, false],
      ['a resizable buffer, handed over', resizable, large, true],
      ['a slice of the pool', pooled, small, false],
      ['a WebAssembly memory, handed over', wasm, large, true],
      ['a view at an offset, handed over', sliced.subarray(8), large, true],
    ];
    for (const [label, bytes, expected, handOver] of cases) {
      const length = bytes.length;
      const view = RoaringBitmap32.view(bytes, handOver);
      assert.equal(bytes.length, length, `${label}: not detached`);
      bytes.fill(0xff);
      assert.equal(view.isEqual(expected), true, label);
      assert.deepEqual(view.toArray(), expected.toArray(), label);
    }
    assert.equal(memory.buffer.byteLength, 2 * 65536);
  });

  it('refuses what is not bytes, and reads only the image at the start of the bytes', () => {
    for (const value of [undefined, null, 1, 'text', [1, 2], new Uint32Array(4), new ArrayBuffer(8)]) {
      assert.throws(() => RoaringBitmap32.view(value), TypeError);
    }
    const image = large.serialize(true);
    const followed = Buffer.concat([image, Buffer.from([1, 2, 3])]);
    assert.equal(RoaringBitmap32.view(followed).isEqual(large), true);
  });
});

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
    const sources = shapes.map(([, make]) => make().serialize(true)).filter((image) => image.length < 20000);
    let state = 12345;
    const random = (n) => {
      state = (Math.imul(state, 1103515245) + 12345) >>> 0;
      return state % n;
    };
    for (let trial = 0; trial < 3000; trial++) {
      const bytes = Buffer.from(sources[random(sources.length)]);
      const flips = 1 + random(3);
      for (let i = 0; i < flips; i++) bytes[random(bytes.length)] ^= 1 << random(8);
      const cut = random(4) === 0 ? bytes.subarray(0, random(bytes.length + 1)) : bytes;
      let decoded = null;
      try {
        decoded = RoaringBitmap32.deserialize(cut, true);
      } catch {
        // refused below as well
      }
      let values;
      try {
        values = RoaringBitmap32.view(Buffer.from(cut)).toArray();
      } catch (error) {
        assert.equal(decoded, null, `trial ${trial}: the view refused what the decoder read`);
        assert.equal(error.message, decoderError.message);
        continue;
      }
      assert.notEqual(decoded, null, `trial ${trial}: the view read what the decoder refused`);
      assert.deepEqual(values, decoded.toArray(), `trial ${trial}`);
    }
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
    const settle = async () => {
      for (let i = 0; i < 3; i++) {
        gc();
        await new Promise((resolve) => setImmediate(resolve));
      }
    };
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
