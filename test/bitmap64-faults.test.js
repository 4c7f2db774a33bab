'use strict';
// RoaringBitmap64 against hostile and odd inputs found by review: arrays whose length promises more than they hold,
// results too large for the heap, inspection of receivers that only look like bitmaps, set-likes whose keys() is not
// an iterator, and where the two classes' byte forms accept bytes after an image.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const util = require('node:util');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const { RoaringBitmap32, RoaringBitmap64 } = require('..');

const root = path.join(__dirname, '..');

describe('RoaringBitmap64 bulk input of an array longer than its elements', () => {
  const calls = [
    ['constructor', (a) => new RoaringBitmap64(a)],
    ['constructor', (a) => RoaringBitmap64.from(a)],
    ['addMany', (a) => new RoaringBitmap64().addMany(a)],
    ['removeMany', (a) => new RoaringBitmap64([1n]).removeMany(a)],
    ['orMany', (a) => RoaringBitmap64.orMany(a)],
    ['xorMany', (a) => RoaringBitmap64.xorMany(a)],
    ['andMany', (a) => RoaringBitmap64.andMany(a)],
  ];
  for (const [method, call] of calls) {
    it(`${method} refuses a holey array of length 2^32 - 1 at its first hole`, () => {
      const holey = [1n];
      holey.length = 2 ** 32 - 1;
      assert.throws(() => call(holey), { name: 'TypeError', message: new RegExp(`^RoaringBitmap64::${method} - `) });
    });
  }
});

describe('RoaringBitmap64 results too large for the heap', () => {
  for (const method of ['toArray', 'toJSON']) {
    it(`${method} refuses before it allocates (a child with a 32 MiB heap)`, () => {
      const script = `
        const { RoaringBitmap64 } = require(${JSON.stringify(root)});
        const bitmap = new RoaringBitmap64();
        bitmap.addRange(0n, 4000000n);
        try { bitmap.${method}(); console.log('made'); } catch (error) { console.log(error.name + ': ' + error.message); }`;
      const child = spawnSync(process.execPath, ['--max-old-space-size=32', '-e', script], { encoding: 'utf8', timeout: 60000 });
      assert.equal(child.status, 0, child.stderr);
      assert.equal(child.stdout.trim(), `RangeError: RoaringBitmap64::${method} - the bitmap holds more values than an array can hold in the heap`);
    });
  }
});

describe('RoaringBitmap64 inspection and walks of receivers that are not bitmaps themselves', () => {
  const bitmap = new RoaringBitmap64([1n, 2n ** 64n - 1n]);
  const receivers = [
    ['a Proxy of a bitmap', new Proxy(bitmap, {})],
    ['an object inheriting from a bitmap', Object.create(bitmap)],
    ['the prototype', RoaringBitmap64.prototype],
    ['a Proxy whose traps throw', new Proxy(bitmap, { get() { throw new Error('trap'); } })],
  ];
  for (const [label, receiver] of receivers) {
    it(`inspects ${label} without throwing, also inside another object`, () => {
      assert.equal(typeof util.inspect(receiver), 'string');
      assert.match(util.inspect({ held: receiver }), /held/);
    });
  }

  it('names the member called when walking a receiver that is not a bitmap', () => {
    for (const receiver of [new Proxy(bitmap, {}), Object.create(bitmap)]) {
      assert.throws(() => [...receiver], { name: 'TypeError', message: 'RoaringBitmap64.prototype.values: the receiver must be a RoaringBitmap64' });
      assert.throws(() => RoaringBitmap64.prototype.entries.call(receiver), { message: /^RoaringBitmap64\.prototype\.entries: / });
      assert.throws(() => RoaringBitmap64.prototype.keys.call(receiver, { start: 0n }), { message: /^RoaringBitmap64\.prototype\.keys: / });
      assert.throws(() => receiver.forEach(() => {}), { message: 'RoaringBitmap64.prototype.forEach: the receiver must be a RoaringBitmap64' });
    }
    assert.equal(util.inspect(bitmap), 'RoaringBitmap64(2) { 1n, 18446744073709551615n }');
  });
});

describe('Set methods given a set-like whose keys() has no callable next', () => {
  const setLike = { size: 1, has: () => true, keys: () => ({ next: 42 }) };
  for (const [Class, value] of [[RoaringBitmap32, 1], [RoaringBitmap64, 1n]]) {
    for (const method of ['union', 'symmetricDifference', 'isSupersetOf']) {
      it(`${Class.name}#${method} names the method and next`, () => {
        assert.throws(() => new Class([value, value + value])[method](setLike), {
          name: 'TypeError',
          message: `${Class.name}::${method} - the set-like's keys() must return an iterator whose next is a function, got 42`,
        });
      });
    }
  }
});

describe('bytes after an image', () => {
  it('are ignored after a portable image and a kind-2 native frame, refused after a kind-1 frame, as the README says', () => {
    const small = new RoaringBitmap32([1, 2, 3]);
    const kind1 = small.serialize();
    assert.equal(kind1[0], 1);
    const tail = Buffer.from([9, 9, 9]);
    assert.throws(() => RoaringBitmap32.deserialize(Buffer.concat([kind1, tail])), { message: 'RoaringBitmap32::deserialize - corrupted data, wrong cardinality header' });
    const large = RoaringBitmap32.fromRange(0, 100000);
    const kind2 = large.serialize();
    assert.equal(kind2[0], 2);
    assert.equal(RoaringBitmap32.deserialize(Buffer.concat([kind2, tail])).size, 100000);
    assert.equal(RoaringBitmap32.deserialize(Buffer.concat([small.serialize(true), tail]), true).size, 3);
    assert.equal(RoaringBitmap64.deserialize(Buffer.concat([new RoaringBitmap64([1n]).serialize(), tail])).size, 1);
    const readme = require('node:fs').readFileSync(path.join(root, 'README.md'), 'utf8');
    assert.match(readme, /a native frame of kind 1 carries no length of its own beyond its\s+count, so it must be exactly 5 \+ 4 × N bytes/);
  });

  it('runOptimize is declared as it answers: whether a run container exists afterwards', () => {
    const bitmap = new RoaringBitmap64();
    bitmap.addRange(0n, 1000n);
    assert.equal(bitmap.runOptimize(), true);
    assert.equal(bitmap.runOptimize(), true, 'nothing changed, and a run container exists');
    const declarations = require('node:fs').readFileSync(path.join(root, 'index.d.ts'), 'utf8');
    const at = declarations.indexOf('export interface RoaringBitmap64 ');
    const doc = declarations.slice(at, declarations.indexOf('runOptimize(): boolean;', at));
    assert.doesNotMatch(doc.slice(doc.lastIndexOf('/**')), /anything changed/);
  });
});
