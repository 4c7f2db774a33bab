'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = require('..');

function bitmap(values) {
  return new RoaringBitmap32(values);
}

describe('toString', () => {
  it('names the class and the size', () => {
    assert.equal(bitmap().toString(), 'RoaringBitmap32:0');
    assert.equal(bitmap([1, 2, 3]).toString(), 'RoaringBitmap32:3');
    assert.equal(bitmap([1, 2, 3]).toString(10), 'RoaringBitmap32:3');
    assert.equal(String(RoaringBitmap32.fromRange(0, 4294967296)), 'RoaringBitmap32:4294967296');
  });
});

describe('contentToString', () => {
  const cases = [
    { values: [], args: [], text: '[]' },
    { values: [], args: [0], text: '[]' },
    { values: [], args: [5], text: '[]' },
    { values: [1, 2, 3], args: [], text: '[1,2,3]' },
    { values: [1, 22, 333], args: [5], text: '[1,22...]' },
    { values: [1, 2], args: [2], text: '[1...]' },
    { values: [1, 2], args: [3], text: '[1,2]' },
    { values: [7], args: [0], text: '[...]' },
    { values: [7], args: [-0], text: '[...]' },
    { values: [7, 8], args: [1], text: '[7...]' },
    { values: [1, 2, 3], args: [2.9], text: '[1...]' },
    { values: [1, 2, 3], args: [-1], text: '[1,2,3]' },
    { values: [1, 2, 3], args: [NaN], text: '[1,2,3]' },
    { values: [1, 2, 3], args: ['2'], text: '[1,2,3]' },
    { values: [1, 2, 3], args: [null], text: '[1,2,3]' },
    { values: [0, 4294967295], args: [Infinity], text: '[0,4294967295]' },
    { values: [0, 4294967295], args: [2 ** 64], text: '[0,4294967295]' },
  ];
  for (const { values, args, text } of cases) {
    it(`of [${values}] with (${args.map(String).join(', ')}) is ${text}`, () => {
      assert.equal(bitmap(values).contentToString(...args), text);
    });
  }

  // Length of "[0,1,...,k" for the values 0..k.
  function listedLength(k) {
    let length = 1;
    for (let i = 0; i <= k; i++) length += String(i).length + (i > 0 ? 1 : 0);
    return length;
  }

  // The first value after which the text reaches 32000 characters.
  function firstValueReaching(limit) {
    let length = 1;
    for (let k = 0; ; k++) {
      length += String(k).length + (k > 0 ? 1 : 0);
      if (length >= limit) return k;
    }
  }

  it('cuts a large bitmap at the default limit after the value that reaches it', () => {
    const last = firstValueReaching(32000);
    const text = RoaringBitmap32.fromRange(0, 1000000).contentToString();
    assert.ok(text.startsWith('[0,1,2,3,'));
    assert.ok(text.endsWith(`,${last}...]`));
    assert.equal(text.length, listedLength(last) + 4);
    assert.equal(RoaringBitmap32.fromRange(0, 1000000).contentToString(Infinity).length, listedLength(999999) + 1);
  });

  it('refuses with a RangeError a text longer than the longest string, at once', () => {
    const all = RoaringBitmap32.fromRange(0, 2 ** 32);
    const half = RoaringBitmap32.fromRange(2 ** 31, 2 ** 32);
    for (const [name, bitmap] of [['all values', all], ['the upper half', half]]) {
      for (const limit of [Infinity, 2 ** 40, 2 ** 31]) {
        assert.throws(() => bitmap.contentToString(limit), { name: 'RangeError', message: /longest string, \d+ characters/ }, `${name}, ${limit}`);
      }
      assert.ok(bitmap.contentToString(100).endsWith('...]'), name);
    }
  });

  it('closes the list when the value that reaches the limit is the last one', () => {
    const last = firstValueReaching(32000);
    const text = RoaringBitmap32.fromRange(0, last + 1).contentToString();
    assert.ok(text.endsWith(`,${last}]`));
    assert.equal(text.length, listedLength(last) + 1);
  });
});

describe('statistics', () => {
  const keys = [
    'containers', 'arrayContainers', 'runContainers', 'bitsetContainers', 'valuesInArrayContainers',
    'valuesInRunContainers', 'valuesInBitsetContainers', 'bytesInArrayContainers', 'bytesInRunContainers',
    'bytesInBitsetContainers', 'maxValue', 'minValue', 'sumOfAllValues', 'size',
  ];

  it('of an empty bitmap', () => {
    const stats = bitmap().statistics();
    assert.deepEqual(Object.keys(stats), keys);
    for (const key of keys) assert.equal(stats[key], key === 'minValue' ? 4294967295 : 0, key);
  });

  it('of {5}, with the keys in order', () => {
    const stats = bitmap([5]).statistics();
    assert.deepEqual(Object.keys(stats), keys);
    assert.equal(Object.getPrototypeOf(stats), Object.prototype);
    assert.deepEqual(stats, {
      containers: 1,
      arrayContainers: 1,
      runContainers: 0,
      bitsetContainers: 0,
      valuesInArrayContainers: 1,
      valuesInRunContainers: 0,
      valuesInBitsetContainers: 0,
      bytesInArrayContainers: stats.bytesInArrayContainers,
      bytesInRunContainers: 0,
      bytesInBitsetContainers: 0,
      maxValue: 5,
      minValue: 5,
      sumOfAllValues: 5,
      size: 1,
    });
    assert.ok(stats.bytesInArrayContainers >= 2);
  });

  it('counts containers by kind', () => {
    const mixed = RoaringBitmap32.fromRange(0, 65536);
    mixed.addMany(Array.from({ length: 32768 }, (_, i) => 65536 + 2 * i));
    mixed.addMany([4294967295, 4294967290]);
    const stats = mixed.statistics();
    assert.equal(stats.containers, 3);
    assert.equal(stats.runContainers, 1);
    assert.equal(stats.bitsetContainers, 1);
    assert.equal(stats.arrayContainers, 1);
    assert.equal(stats.valuesInRunContainers, 65536);
    assert.equal(stats.valuesInBitsetContainers, 32768);
    assert.equal(stats.valuesInArrayContainers, 2);
    assert.equal(stats.bytesInBitsetContainers, 8192);
    assert.equal(stats.maxValue, 4294967295);
    assert.equal(stats.minValue, 0);
    assert.equal(stats.size, 65536 + 32768 + 2);
    let sum = 65535 * 65536 / 2 + 4294967295 + 4294967290;
    for (let i = 0; i < 32768; i++) sum += 65536 + 2 * i;
    assert.equal(stats.sumOfAllValues, sum);
  });

  it('reports the size of a full bitmap', () => {
    const stats = RoaringBitmap32.fromRange(0, 4294967296).statistics();
    assert.equal(stats.size, 4294967296);
    assert.equal(stats.containers, 65536);
    assert.equal(stats.maxValue, 4294967295);
  });
});

describe('statistics of the full 32-bit space', () => {
  it('count the values of each kind in 64 bits, so that they add up to size', () => {
    const runs = RoaringBitmap32.fromRange(0, 2 ** 32);
    const mixed = RoaringBitmap32.fromRange(0, 2 ** 32);
    const tail = RoaringBitmap32.fromRange(2 ** 32 - 65536, 2 ** 32);
    tail.removeRunCompression();
    mixed.removeRange(2 ** 32 - 65536, 2 ** 32);
    mixed.orInPlace(tail);
    for (const [name, bitmap, kind] of [['runs', runs, 'valuesInRunContainers'], ['runs and a bitset', mixed, 'valuesInRunContainers']]) {
      const stats = bitmap.statistics();
      assert.equal(stats.size, 2 ** 32, name);
      assert.equal(stats.valuesInArrayContainers + stats.valuesInRunContainers + stats.valuesInBitsetContainers, 2 ** 32, name);
      assert.equal(stats[kind], name === 'runs' ? 2 ** 32 : 2 ** 32 - 65536, name);
      assert.equal(stats.sumOfAllValues, Number(2n ** 31n * (2n ** 32n - 1n)), name);
      assert.equal(stats.minValue, 0, name);
      assert.equal(stats.maxValue, 4294967295, name);
    }
  });
});

describe('text and statistics change nothing', () => {
  it('leaves the version counter alone', () => {
    const target = bitmap([1, 2, 3]);
    const iterator = new RoaringBitmap32BufferedIterator(target, new Uint32Array(1));
    target.toString();
    target.contentToString();
    target.statistics();
    assert.equal(iterator.fill(), 1);
  });
});
