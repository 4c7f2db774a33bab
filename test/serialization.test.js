'use strict';
// Serialization: both byte forms, the size computation and the kind rule, the portable flag, the byte arguments
// deserialize accepts, every message, and hand-made malformed portable images, one per validation check, refused
// without a byte printed.

const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const bitmap32 = require('..');
const { watch } = require('./helpers/watch.js');

const { RoaringBitmap32 } = bitmap32;

const messages = {
  type: 'RoaringBitmap32::deserialize requires an argument of type Uint8Array or Buffer',
  portable: 'RoaringBitmap32::deserialize - portable deserialization failed',
  native: 'RoaringBitmap32::deserialize - deserialization failed',
  cardinality: 'RoaringBitmap32::deserialize - corrupted data, wrong cardinality header',
  header: 'RoaringBitmap32::deserialize - invalid portable header byte',
  allocate: 'RoaringBitmap32::serialize - failed to allocate',
};

const values = (bitmap) => Array.from(bitmap.toUint32Array());

// ---- hand-made portable images ------------------------------------------------------------------------------------

const u16 = (numbers) => {
  const bytes = Buffer.alloc(2 * numbers.length);
  numbers.forEach((n, i) => bytes.writeUInt16LE(n, 2 * i));
  return bytes;
};
const u32 = (numbers) => {
  const bytes = Buffer.alloc(4 * numbers.length);
  numbers.forEach((n, i) => bytes.writeUInt32LE(n >>> 0, 4 * i));
  return bytes;
};

/** Containers as the portable format lays them out. card is the stated cardinality. */
const arrayContainer = (key, list, card = list.length) => ({ key, card, run: false, body: u16(list) });
const runContainer = (key, runs, card = runs.reduce((sum, [, length]) => sum + length + 1, 0)) => ({
  key,
  card,
  run: true,
  body: Buffer.concat([u16([runs.length]), u16(runs.flat())]),
});
function bitsetContainer(key, list, card = list.length) {
  const body = Buffer.alloc(8192);
  for (const v of list) body[v >> 3] |= 1 << (v & 7);
  return { key, card, run: false, body };
}

/**
 * A portable image. runFormat picks the cookie 12347 layout (count in the cookie, run flags, offsets from four
 * containers on); otherwise cookie 12346 with a 32-bit count and offsets. The overrides replace one field.
 */
function portableImage(containers, { runFormat = containers.some((c) => c.run), cookie, count, offsets } = {}) {
  const n = count ?? containers.length;
  const parts = [];
  if (runFormat) {
    parts.push(u32([cookie ?? (12347 | ((n - 1) << 16))]));
    const flags = Buffer.alloc((n + 7) >> 3);
    containers.forEach((c, i) => {
      if (c.run) flags[i >> 3] |= 1 << (i & 7);
    });
    parts.push(flags);
  } else {
    parts.push(u32([cookie ?? 12346, n]));
  }
  for (const c of containers) parts.push(u16([c.key, c.card - 1]));
  const header = parts.reduce((sum, part) => sum + part.length, 0);
  const withOffsets = offsets ?? (!runFormat || n >= 4);
  if (withOffsets) {
    let at = header + 4 * containers.length;
    for (const c of containers) {
      parts.push(u32([at]));
      at += c.body.length;
    }
  }
  for (const c of containers) parts.push(c.body);
  return Buffer.concat(parts);
}

const range = (start, end, step = 1) => {
  const out = [];
  for (let v = start; v < end; v += step) out.push(v);
  return out;
};

// ---- size, forms and the kind rule --------------------------------------------------------------------------------

describe('serialize and getSerializationSizeInBytes', () => {
  const samples = {
    empty: () => new RoaringBitmap32(),
    'one value': () => new RoaringBitmap32([7]),
    'small arrays over several keys': () => new RoaringBitmap32([0, 5, 65536, 1 << 20, 0xffffffff]),
    'a bitset': () => new RoaringBitmap32(range(0, 65536, 3)),
    'a long run (kind 1 decode run-optimises it)': () =>
      RoaringBitmap32.deserialize(Buffer.concat([Buffer.from([1]), u32([70000, ...range(0, 70000)])])),
    'run containers with offsets': () =>
      RoaringBitmap32.deserialize(portableImage(range(0, 5).map((k) => runContainer(k, [[10, 20], [100, 3]]))), true),
  };

  for (const [name, make] of Object.entries(samples)) {
    test(`the size equals the serialized length in every form: ${name}`, () => {
      const bitmap = make();
      for (const flag of [undefined, false, true]) {
        const bytes = bitmap.serialize(flag);
        assert.ok(Buffer.isBuffer(bytes));
        assert.equal(bitmap.getSerializationSizeInBytes(flag), bytes.length);
        assert.deepEqual(values(RoaringBitmap32.deserialize(bytes, flag)), values(bitmap));
      }
    });
  }

  test('an empty bitmap gives 1,0,0,0,0 natively and the 8-byte empty image portably', () => {
    const empty = new RoaringBitmap32();
    assert.deepEqual([...empty.serialize()], [1, 0, 0, 0, 0]);
    assert.deepEqual([...empty.serialize(true)], [0x3a, 0x30, 0, 0, 0, 0, 0, 0]);
  });

  test('the native form of kind 1 is the count and the values in ascending order', () => {
    const bytes = new RoaringBitmap32([300, 2, 0xffffffff]).serialize();
    assert.deepEqual([...bytes], [1, 3, 0, 0, 0, 2, 0, 0, 0, 0x2c, 1, 0, 0, 0xff, 0xff, 0xff, 0xff]);
  });

  test('the native form of kind 2 is the kind byte and the portable image', () => {
    const bitmap = new RoaringBitmap32(range(0, 1000));
    const native = bitmap.serialize();
    assert.equal(native[0], 2);
    assert.deepEqual(native.subarray(1), bitmap.serialize(true));
  });

  test('a tie between the portable image and the value array gives kind 1', () => {
    // One array container of n values: portable 16 + 2n bytes, array body 4 + 4n; equal at n = 6.
    const cases = [
      [5, 1, 25],
      [6, 1, 29],
      [7, 2, 31],
    ];
    for (const [n, kind, size] of cases) {
      const bitmap = new RoaringBitmap32(range(0, n));
      assert.equal(bitmap.getSerializationSizeInBytes(true), 16 + 2 * n);
      const bytes = bitmap.serialize();
      assert.equal(bytes[0], kind, `${n} values`);
      assert.equal(bytes.length, size);
    }
  });

  test('4194302 values may be written as kind 1, 4194303 never are', () => {
    // Isolated values held in run containers make a portable image larger than the value array.
    const make = (count) => {
      const containers = [];
      for (let key = 0, left = count; left > 0; key++) {
        const here = Math.min(left, 32768);
        containers.push(runContainer(key, range(0, 2 * here, 2).map((v) => [v, 0])));
        left -= here;
      }
      return RoaringBitmap32.deserialize(portableImage(containers), true);
    };
    for (const [count, kind] of [
      [4194302, 1],
      [4194303, 2],
    ]) {
      const bitmap = make(count);
      assert.equal(bitmap.size, count);
      const portableSize = bitmap.getSerializationSizeInBytes(true);
      assert.ok(portableSize > 4 + 4 * count, 'the portable image is the larger one');
      const bytes = bitmap.serialize();
      assert.equal(bytes[0], kind);
      assert.equal(bytes.length, kind === 1 ? 5 + 4 * count : portableSize + 1);
      assert.equal(bitmap.getSerializationSizeInBytes(), bytes.length);
      assert.equal(RoaringBitmap32.deserialize(bytes).size, count);
    }
  });

  test('only the boolean true selects the portable form', () => {
    const bitmap = new RoaringBitmap32(range(0, 100));
    const native = bitmap.serialize();
    const portable = bitmap.serialize(true);
    assert.notEqual(native.length, portable.length);
    for (const flag of [[], [false], [1], ['yes'], [{}], [new Boolean(true)], [undefined, true]]) {
      assert.deepEqual(bitmap.serialize(...flag), native, `serialize(${flag})`);
      assert.equal(bitmap.getSerializationSizeInBytes(...flag), native.length);
      assert.deepEqual(values(RoaringBitmap32.deserialize(native, ...flag)), values(bitmap));
      assert.deepEqual(values(new RoaringBitmap32().deserialize(native, ...flag)), values(bitmap));
    }
    assert.equal(bitmap.getSerializationSizeInBytes(true), portable.length);
    assert.deepEqual(values(RoaringBitmap32.deserialize(portable, true)), values(bitmap));
  });

  test('a pooled Buffer from Buffer.allocUnsafe is written in full', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    const bytes = bitmap.serialize();
    assert.ok(bytes.buffer.byteLength > bytes.length, 'small Buffers come from the shared pool');
    assert.deepEqual([...bytes], [1, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0]);
  });

  describe('a substituted Buffer.allocUnsafe', () => {
    const withAllocUnsafe = (t, allocUnsafe) => {
      t.after(() => bitmap32._initTypes(globalThis));
      const FakeBuffer = function () {};
      FakeBuffer.allocUnsafe = allocUnsafe;
      bitmap32._initTypes({ Uint32Array, Buffer: FakeBuffer, Array, Set });
    };

    const refused = {
      'a value that is not a view': () => ({ length: 100 }),
      'a view shorter than the size': (size) => Buffer.alloc(size - 1),
      'a view of length 0': () => new Uint8Array(0),
      undefined: () => undefined,
    };
    for (const [name, allocUnsafe] of Object.entries(refused)) {
      test(`is refused when it returns ${name}`, (t) => {
        withAllocUnsafe(t, allocUnsafe);
        const bitmap = new RoaringBitmap32(range(0, 10));
        for (const flag of [false, true]) {
          assert.throws(() => bitmap.serialize(flag), { name: 'Error', message: messages.allocate });
        }
        assert.equal(bitmap.size, 10);
      });
    }

    // An allocator that changes the bitmap it allocates for: the layout computed before no longer fits what would be
    // written (more values: a write past the Buffer's end; fewer: a header announcing values over stale bytes).
    const changing = {
      'adds values to the bitmap': (bitmap) => bitmap.addMany(range(1000, 1100)),
      'adds one value to the bitmap': (bitmap) => bitmap.add(4000000000),
      'clears the bitmap': (bitmap) => bitmap.clear(),
      'removes values from the bitmap': (bitmap) => bitmap.removeRange(0, 5),
      // The same values in other containers: a run takes fewer bytes than the array of ten values it replaces.
      'changes only the containers of the bitmap': (bitmap) => bitmap.runOptimize(),
    };
    for (const [name, change] of Object.entries(changing)) {
      test(`is refused when it ${name}`, (t) => {
        for (const flag of [false, true]) {
          const bitmap = new RoaringBitmap32(range(0, 10));
          withAllocUnsafe(t, (size) => {
            change(bitmap);
            return Buffer.alloc(size);
          });
          assert.throws(() => bitmap.serialize(flag), { name: 'Error', message: messages.allocate });
          bitmap32._initTypes(globalThis);
          assert.deepEqual(values(RoaringBitmap32.deserialize(bitmap.serialize(flag), flag)), values(bitmap));
        }
      });
    }

    test('throws failed to allocate after an exception of its own', (t) => {
      withAllocUnsafe(t, () => {
        throw new RangeError('no memory');
      });
      assert.throws(() => new RoaringBitmap32([1]).serialize(), { name: 'Error', message: messages.allocate });
    });

    test('a larger view is accepted and only its first bytes are written', (t) => {
      withAllocUnsafe(t, (size) => Buffer.alloc(size + 3, 0xee));
      const bytes = new RoaringBitmap32([9]).serialize();
      assert.deepEqual([...bytes], [1, 1, 0, 0, 0, 9, 0, 0, 0, 0xee, 0xee, 0xee]);
    });
  });
});

// ---- deserialize ------------------------------------------------------------------------------------------------

describe('deserialize', () => {
  const forms = {
    static: (...args) => RoaringBitmap32.deserialize(...args),
    instance: (...args) => new RoaringBitmap32([42]).deserialize(...args),
  };

  for (const [form, deserialize] of Object.entries(forms)) {
    test(`${form}: refuses anything but a Uint8Array, Int8Array or Uint8ClampedArray`, () => {
      const bytes = new RoaringBitmap32([1]).serialize();
      const wrong = [[], [undefined], [null], [1], ['\x01'], [[1, 1, 0, 0, 0, 1, 0, 0, 0]], [bytes.buffer],
        [new DataView(bytes.buffer)], [new Uint16Array(4)], [new Uint32Array(4)], [{ length: 5 }]];
      for (const args of wrong) {
        assert.throws(() => deserialize(...args), { name: 'TypeError', message: messages.type });
      }
    });

    test(`${form}: Int8Array and Uint8ClampedArray are read like a Uint8Array`, () => {
      const bitmap = new RoaringBitmap32([1, 100, 70000, 0xfffffffe]);
      for (const flag of [false, true]) {
        const bytes = bitmap.serialize(flag);
        for (const View of [Uint8Array, Int8Array, Uint8ClampedArray]) {
          const view = new View(bytes.buffer, bytes.byteOffset, bytes.length);
          assert.deepEqual(values(deserialize(view, flag)), values(bitmap), `${View.name} ${flag}`);
        }
      }
    });

    test(`${form}: a zero-length array gives an empty bitmap in either form`, () => {
      for (const flag of [false, true]) {
        for (const bytes of [new Uint8Array(0), Buffer.alloc(0), new Uint8Array(new ArrayBuffer(8), 8)]) {
          assert.equal(deserialize(bytes, flag).size, 0);
        }
      }
    });

    test(`${form}: only the bytes inside the view are read`, () => {
      const bitmap = new RoaringBitmap32([3, 65536 * 5, 0xffffffff]);
      for (const flag of [false, true]) {
        const image = bitmap.serialize(flag);
        const backing = Buffer.alloc(image.length + 20, 0xab);
        image.copy(backing, 7);
        const view = backing.subarray(7, 7 + image.length);
        assert.deepEqual(values(deserialize(view, flag)), values(bitmap));
        // A pooled Buffer made from the same bytes.
        const pooled = Buffer.from([...image]);
        assert.deepEqual(values(deserialize(pooled, flag)), values(bitmap));
      }
    });

    test(`${form}: bytes after a complete portable image are ignored`, () => {
      const bitmap = new RoaringBitmap32(range(0, 5000, 7));
      const trailer = Buffer.from([0xff, 0x3a, 0x30, 1, 2]);
      const portable = Buffer.concat([bitmap.serialize(true), trailer]);
      assert.deepEqual(values(deserialize(portable, true)), values(bitmap));
      const native = Buffer.concat([bitmap.serialize(), trailer]);
      assert.equal(native[0], 2);
      assert.deepEqual(values(deserialize(native)), values(bitmap));
    });

    test(`${form}: a kind-1 image with unsorted or repeated values gives the set of them`, () => {
      const bitmap = deserialize(Buffer.concat([Buffer.from([1]), u32([5, 9, 3, 9, 0xffffffff, 3])]));
      assert.deepEqual(values(bitmap), [3, 9, 0xffffffff]);
    });

    const failures = [
      ['a portable image read as native', () => [new RoaringBitmap32([1]).serialize(true)], messages.header],
      ['kind byte 0', () => [Buffer.from([0, 0, 0, 0, 0])], messages.header],
      ['kind byte 3', () => [Buffer.from([3, 1, 2])], messages.header],
      ['kind byte 0xff', () => [Buffer.from([0xff])], messages.header],
      ['a native image read as portable', () => [new RoaringBitmap32([1]).serialize(), true], messages.portable],
      ['kind 2 with a broken image', () => [Buffer.from([2, 0x3a, 0x30, 0, 0, 1, 0, 0, 0])], messages.native],
      ['kind 2 with nothing after it', () => [Buffer.from([2])], messages.native],
      ...[1, 2, 3, 4].map((length) => [
        `a kind-1 image of ${length} bytes`,
        () => [Buffer.from([1, 0, 0, 0, 0]).subarray(0, length)],
        messages.cardinality,
      ]),
      ...[-4, -1, 1, 3, 4].map((delta) => [
        `a kind-1 image ${delta} bytes off its count`,
        () => {
          const bytes = Buffer.concat([Buffer.from([1]), u32([2, 10, 20])]);
          return [delta < 0 ? bytes.subarray(0, bytes.length + delta) : Buffer.concat([bytes, Buffer.alloc(delta)])];
        },
        messages.cardinality,
      ]),
      ['a kind-1 count of 2^32 - 1', () => [Buffer.concat([Buffer.from([1]), u32([0xffffffff, 1])])], messages.cardinality],
    ];

    for (const [name, args, message] of failures) {
      test(`${form}: ${name} fails with "${message}"`, () => {
        assert.throws(() => deserialize(...args()), { name: 'Error', message });
      });
    }
  }

  test('the instance form replaces the content, returns the same object and moves the counter', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    const changed = watch(bitmap);
    assert.equal(bitmap.deserialize(new RoaringBitmap32([7, 8]).serialize()), bitmap);
    assert.deepEqual(values(bitmap), [7, 8]);
    assert.equal(changed(), true);
  });

  test('the instance form with zero bytes empties the bitmap and counts as a change', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    const changed = watch(bitmap);
    assert.equal(bitmap.deserialize(new Uint8Array(0), true), bitmap);
    assert.equal(bitmap.size, 0);
    assert.equal(changed(), true);
  });

  test('a failed instance deserialize leaves the content and the counter alone', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    const changed = watch(bitmap);
    assert.throws(() => bitmap.deserialize(Buffer.from([9])), { message: messages.header });
    assert.throws(() => bitmap.deserialize(Buffer.from([0x3b, 0x30]), true), { message: messages.portable });
    assert.throws(() => bitmap.deserialize('nope'), { name: 'TypeError', message: messages.type });
    assert.deepEqual(values(bitmap), [1, 2, 3]);
    assert.equal(changed(), false);
  });

  test('the static form makes a new, independent bitmap', () => {
    const source = new RoaringBitmap32([5, 6]);
    const copy = RoaringBitmap32.deserialize(source.serialize());
    assert.ok(copy instanceof RoaringBitmap32);
    assert.notEqual(copy, source);
    copy.add(7);
    assert.deepEqual(values(source), [5, 6]);
  });

  test('a kind-1 image is run-optimised on decode and stays equal', () => {
    const bytes = Buffer.concat([Buffer.from([1]), u32([65536, ...range(0, 65536)])]);
    const bitmap = RoaringBitmap32.deserialize(bytes);
    assert.equal(bitmap.size, 65536);
    // One full run container: 4 + 1 + 4 + 2 + 4 bytes.
    assert.equal(bitmap.getSerializationSizeInBytes(true), 15);
  });
});

// ---- hand-made portable images: valid ones and one malformed image per check ---------------------------------------

const valid = {
  'the empty bitmap (count 0 with cookie 12346)': [portableImage([]), []],
  'arrays without runs': [portableImage([arrayContainer(0, [1, 2, 65535]), arrayContainer(3, [0])]),
    [1, 2, 65535, 3 * 65536]],
  'a bitset': [portableImage([bitsetContainer(1, range(0, 10000, 2))]), range(0, 10000, 2).map((v) => 65536 + v)],
  'runs without offsets (fewer than 4 containers)': [portableImage([runContainer(0, [[0, 9], [20, 0]]),
    arrayContainer(2, [5])]), [...range(0, 10), 20, 2 * 65536 + 5]],
  'runs with offsets (4 containers)': [portableImage([0, 1, 2, 3].map((k) => runContainer(k, [[65530, 5]]))),
    [0, 1, 2, 3].flatMap((k) => range(k * 65536 + 65530, (k + 1) * 65536))],
  'the run layout with no container flagged as a run': [portableImage([arrayContainer(7, [9])], { runFormat: true }),
    [7 * 65536 + 9]],
  'arrays across the top bit of 16': [portableImage([arrayContainer(0, [0x7fff, 0x8000, 0xffff]),
    arrayContainer(1, range(0x7f00, 0x8100))]), [0x7fff, 0x8000, 0xffff, ...range(0x17f00, 0x18100)]],
  'a full container as one run': [portableImage([runContainer(65535, [[0, 65535]])]),
    range(0xffff0000, 0x100000000)],
};

test('hand-made valid portable images decode to their values, with the flag and as kind 2', () => {
  for (const [name, [image, expected]] of Object.entries(valid)) {
    assert.deepEqual(values(RoaringBitmap32.deserialize(image, true)), expected, name);
    assert.deepEqual(values(RoaringBitmap32.deserialize(Buffer.concat([Buffer.from([2]), image]))), expected, name);
  }
});

const base3 = [arrayContainer(0, [1, 2, 3]), arrayContainer(1, [4]), arrayContainer(2, [5])];
const truncated = (image, drop) => image.subarray(0, image.length - drop);

/** One image per check, each differing from a valid image in the one thing its name says. */
const malformed = {
  'fewer than 4 bytes': Buffer.from([0x3a, 0x30, 0]),
  'an unknown cookie': portableImage(base3, { cookie: 12345 }),
  'cookie 12346 with high bits set': portableImage(base3, { cookie: 12346 + 65536 }),
  'cookie 12346 without its count': Buffer.from([0x3a, 0x30, 0, 0, 0, 0]),
  'a container count of 65537': portableImage([], { count: 65537 }),
  'a container count that is negative as a 32-bit number': portableImage([], { count: 0xffffffff }),
  'run flags outside the bytes': u32([12347 | (15 << 16)]),
  'key/cardinality pairs outside the bytes': portableImage([], { count: 2 }),
  'offsets outside the bytes (cookie 12346)': portableImage(base3).subarray(0, 8 + 12 + 8),
  // Cookie, one byte of run flags and four key/cardinality pairs: 21 bytes, then 12 of the 16 offset bytes.
  'offsets outside the bytes (run layout, 4 containers)': portableImage(
    [0, 1, 2, 3].map((k) => runContainer(k, [[0, 1]]))).subarray(0, 21 + 12),
  'keys repeated': portableImage([arrayContainer(1, [1]), arrayContainer(1, [2])]),
  'keys decreasing': portableImage([arrayContainer(2, [1]), arrayContainer(1, [2])]),
  'an array container outside the bytes': truncated(portableImage([arrayContainer(0, range(0, 10))]), 2),
  'an array container with a repeated value': portableImage([arrayContainer(0, [1, 2, 2, 3])]),
  'an array container with decreasing values': portableImage([arrayContainer(0, [1, 5, 4])]),
  'an array container out of order across the top bit': portableImage([arrayContainer(0, [0x8000, 0x7fff])]),
  'an unsorted value deep inside a long array': portableImage(
    [arrayContainer(0, range(0, 4000).map((v, i) => (i === 3001 ? 0 : v)))]),
  'a bitset container outside the bytes': truncated(portableImage([bitsetContainer(0, range(0, 5000))]), 1),
  'a bitset container with more set bits than stated': portableImage([bitsetContainer(0, range(0, 5001), 5000)]),
  'a bitset container with fewer set bits than stated': portableImage([bitsetContainer(0, range(0, 5000), 5001)]),
  'a run container without its run count': truncated(portableImage([runContainer(0, [[1, 1]])]), 6),
  'a run container with runs outside the bytes': truncated(portableImage([runContainer(0, [[1, 1], [5, 1]])]), 2),
  'a run container with no runs': portableImage([runContainer(0, [], 1)]),
  'runs out of order': portableImage([runContainer(0, [[10, 1], [0, 1]])]),
  'overlapping runs': portableImage([runContainer(0, [[0, 10], [5, 10]])]),
  'touching runs': portableImage([runContainer(0, [[0, 1], [2, 1]])]),
  'a run ending above 65535': portableImage([runContainer(0, [[65530, 6]])]),
  'runs adding up to more than stated': portableImage([runContainer(0, [[0, 9]], 9)]),
  'runs adding up to less than stated': portableImage([runContainer(0, [[0, 9]], 11)]),
  'runs out of order deep inside a long container': portableImage(
    [runContainer(0, range(0, 100).map((i) => [i === 60 ? 3 * 59 : 3 * i, 0]))]),
  'a broken second container after a valid first': portableImage([arrayContainer(0, [1]), arrayContainer(1, [3, 3])]),
};

test('the bases of the malformed images are valid', () => {
  assert.deepEqual(values(RoaringBitmap32.deserialize(portableImage(base3), true)), [1, 2, 3, 65536 + 4, 2 * 65536 + 5]);
});

test('every malformed portable image is refused with its message, and nothing is printed', () => {
  const cases = Object.entries(malformed).map(([name, image]) => [name, image.toString('hex')]);
  // A child process, so that anything the library might print to stderr is seen.
  const child = spawnSync(process.execPath, ['-e', `
    const { RoaringBitmap32 } = require(${JSON.stringify(path.join(__dirname, '..'))});
    const cases = JSON.parse(require('node:fs').readFileSync(0, 'utf8'));
    const attempt = (fn) => { try { fn(); return 'accepted'; } catch (error) { return error.message; } };
    const results = cases.map(([name, hex]) => {
      const image = Buffer.from(hex, 'hex');
      const native = Buffer.concat([Buffer.from([2]), image]);
      return [name, attempt(() => RoaringBitmap32.deserialize(image, true)),
        attempt(() => new RoaringBitmap32([1]).deserialize(image, true)),
        attempt(() => RoaringBitmap32.deserialize(native)),
        attempt(() => new RoaringBitmap32([1]).deserialize(native))];
    });
    process.stdout.write(JSON.stringify(results));
  `], { input: JSON.stringify(cases), encoding: 'utf8' });
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stderr, '');
  const results = JSON.parse(child.stdout);
  assert.equal(results.length, Object.keys(malformed).length);
  for (const [name, portableStatic, portableInstance, nativeStatic, nativeInstance] of results) {
    assert.equal(portableStatic, messages.portable, name);
    assert.equal(portableInstance, messages.portable, name);
    assert.equal(nativeStatic, messages.native, name);
    assert.equal(nativeInstance, messages.native, name);
  }
});
