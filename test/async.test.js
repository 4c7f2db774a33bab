'use strict';
// Asynchronous factories: deserializeAsync, deserializeParallelAsync and fromArrayAsync, in callback and Promise
// mode. test/async-workers.test.js runs this whole file again inside worker_threads Workers.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { AsyncLocalStorage } = require('node:async_hooks');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const v8 = require('node:v8');
const vm = require('node:vm');

const bitmap32 = require('..');
const { valuesOf } = require('./helpers/values.js');

const { RoaringBitmap32 } = bitmap32;
const packageRoot = path.join(__dirname, '..');

function assertBitmap(bitmap, expected) {
  assert.ok(bitmap instanceof RoaringBitmap32, 'a RoaringBitmap32 is delivered');
  assert.deepEqual(valuesOf(bitmap), expected);
}

/**
 * Calls a factory with a callback appended by makeArgs(callback) and resolves with what the callback received.
 * Checks that the method itself returned undefined.
 */
function viaCallback(method, makeArgs) {
  return new Promise((resolve) => {
    const returned = method(
      ...makeArgs(function (...args) {
        resolve({ self: this, args });
      }),
    );
    assert.equal(returned, undefined, 'a method given a callback returns undefined');
  });
}

/** Resolves with [error, result] from either delivery mode, checking the shape of each. */
async function outcome(mode, method, args, callbackAt = args.length) {
  if (mode === 'promise') {
    const promise = method(...args);
    assert.ok(promise instanceof Promise);
    try {
      return [null, await promise];
    } catch (error) {
      return [error, undefined];
    }
  }
  const { self, args: received } = await viaCallback(method, (callback) => {
    const withCallback = args.slice();
    withCallback.splice(callbackAt, 0, callback);
    return withCallback;
  });
  assert.equal(self, globalThis, 'the callback runs with the global object as this');
  assert.equal(received.length, 2, 'the callback receives exactly two arguments');
  if (received[0] === null) return [null, received[1]];
  assert.equal(received[1], undefined, 'a failed job passes undefined as result');
  return [received[0], received[1]];
}

function assertFailedWith(error, message) {
  assert.ok(error instanceof Error, 'the failure is an Error');
  assert.equal(error.name, 'Error');
  assert.equal(error.message, message);
}

const modes = ['promise', 'callback'];

const portableImage = (values) => new RoaringBitmap32(values).serialize(true);
const nativeImage = (values) => new RoaringBitmap32(values).serialize(false);

function neverCalled() {
  const fn = () => {
    fn.calls++;
  };
  fn.calls = 0;
  return fn;
}

const nextLoopTurn = () => new Promise((resolve) => setImmediate(resolve));

describe('fromArrayAsync', () => {
  const cases = [
    ['an Array with repeats', () => [3, 1, 2, 3], [1, 2, 3]],
    ['a Set', () => new Set([5, 6]), [5, 6]],
    ['a Uint32Array', () => new Uint32Array([9, 4, 4294967295]), [4, 9, 4294967295]],
    ['an Int32Array, read as unsigned', () => new Int32Array([-1, 7]), [7, 4294967295]],
    ['a Uint32Array view with an offset', () => new Uint32Array(new Uint32Array([1, 2, 3, 4]).buffer, 8, 1), [3]],
    ['another typed array', () => new Float64Array([2.5, 8]), [2, 8]],
    ['an iterable', () => new Map([[10, 'a'], [11, 'b']]).keys(), [10, 11]],
    ['an array-like', () => ({ length: 2, 0: 40, 1: 30 }), [30, 40]],
    ['null', () => null, []],
    ['undefined', () => undefined, []],
    ['a number', () => 12, []],
    ['a string', () => '123', []],
    ['a boolean', () => true, []],
    ['an empty Uint32Array', () => new Uint32Array(0), []],
  ];

  for (const mode of modes) {
    for (const [name, make, expected] of cases) {
      it(`builds from ${name} (${mode})`, async () => {
        const [error, bitmap] = await outcome(mode, RoaringBitmap32.fromArrayAsync, [make()]);
        assert.equal(error, null);
        assertBitmap(bitmap, expected);
      });
    }
  }

  it('builds an empty bitmap when called with no argument or with only a callback', async () => {
    assertBitmap(await RoaringBitmap32.fromArrayAsync(), []);
    const { self, args } = await viaCallback(RoaringBitmap32.fromArrayAsync, (callback) => [callback]);
    assert.equal(self, globalThis);
    assert.equal(args[0], null);
    assertBitmap(args[1], []);
  });

  it('runs in Promise mode when the second argument is not a function', async () => {
    const promise = RoaringBitmap32.fromArrayAsync([1], 'not a function');
    assert.ok(promise instanceof Promise);
    assertBitmap(await promise, [1]);
  });

  it('builds a large bitmap with run compression', async () => {
    const values = new Uint32Array(1000000);
    for (let i = 0; i < values.length; i++) values[i] = i * 3;
    const bitmap = await RoaringBitmap32.fromArrayAsync(values);
    assert.equal(bitmap.size, 1000000);
    assert.ok(bitmap.has(2999997));
    assert.ok(!bitmap.has(2999998));
  });

  it('refuses a RoaringBitmap32 at once and starts nothing', async () => {
    const callback = neverCalled();
    assert.throws(() => RoaringBitmap32.fromArrayAsync(new RoaringBitmap32([1]), callback), {
      name: 'TypeError',
      message: 'RoaringBitmap32::fromArrayAsync cannot be called with a RoaringBitmap32 instance',
    });
    await nextLoopTurn();
    assert.equal(callback.calls, 0);
  });

  it('lets an exception of the conversion reach the caller and starts nothing', async () => {
    const callback = neverCalled();
    const failing = {
      [Symbol.iterator]() {
        throw new RangeError('no values today');
      },
    };
    assert.throws(() => RoaringBitmap32.fromArrayAsync(failing, callback), { name: 'RangeError', message: 'no values today' });
    assert.throws(() => RoaringBitmap32.fromArrayAsync([Symbol('x')], callback), TypeError);
    await nextLoopTurn();
    assert.equal(callback.calls, 0);
  });

  it('reads a typed array whose buffer is detached or shrunk right after the call', async () => {
    const detached = new Uint32Array([8, 9]);
    const first = RoaringBitmap32.fromArrayAsync(detached);
    structuredClone(detached.buffer, { transfer: [detached.buffer] });
    const buffer = new ArrayBuffer(8, { maxByteLength: 64 });
    new Uint32Array(buffer).set([6, 5]);
    const second = RoaringBitmap32.fromArrayAsync(new Uint32Array(buffer));
    buffer.resize(0);
    assertBitmap(await first, [8, 9]);
    assertBitmap(await second, [5, 6]);
  });

  it('is not disturbed by later changes to an input Array', async () => {
    const input = [1, 2, 3];
    const promise = RoaringBitmap32.fromArrayAsync(input);
    input.length = 0;
    input.push(100);
    assertBitmap(await promise, [1, 2, 3]);
  });
});

describe('deserializeAsync', () => {
  const values = [1, 2, 3, 1000, 100000, 4294967295];

  for (const mode of modes) {
    it(`decodes the native and the portable form (${mode})`, async () => {
      let [error, bitmap] = await outcome(mode, RoaringBitmap32.deserializeAsync, [nativeImage(values)]);
      assert.equal(error, null);
      assertBitmap(bitmap, values);
      [error, bitmap] = await outcome(mode, RoaringBitmap32.deserializeAsync, [portableImage(values), true]);
      assert.equal(error, null);
      assertBitmap(bitmap, values);
    });

    it(`decodes a zero-length Uint8Array to an empty bitmap (${mode})`, async () => {
      for (const portable of [false, true]) {
        const [error, bitmap] = await outcome(mode, RoaringBitmap32.deserializeAsync, [new Uint8Array(0), portable]);
        assert.equal(error, null);
        assertBitmap(bitmap, []);
      }
    });

    it(`decodes Int8Array, Uint8ClampedArray and pool-sliced Buffer inputs (${mode})`, async () => {
      const bytes = portableImage(values);
      const pooled = Buffer.concat([Buffer.from([9, 9, 9]), bytes, Buffer.from([7])]).subarray(3, 3 + bytes.length);
      for (const input of [
        new Int8Array(bytes.buffer, bytes.byteOffset, bytes.length),
        new Uint8ClampedArray(bytes),
        pooled,
      ]) {
        const [error, bitmap] = await outcome(mode, RoaringBitmap32.deserializeAsync, [input, true]);
        assert.equal(error, null);
        assertBitmap(bitmap, values);
      }
    });

    const failures = [
      ['an unknown kind byte', () => Buffer.from([3, 0, 0]), false, 'RoaringBitmap32::deserialize - invalid portable header byte'],
      ['a portable image read as native', () => portableImage(values), false, 'RoaringBitmap32::deserialize - invalid portable header byte'],
      ['a native image read as portable', () => nativeImage(values), true, 'RoaringBitmap32::deserialize - portable deserialization failed'],
      ['a value array with a wrong count', () => Buffer.from([1, 2, 0, 0, 0, 1, 0, 0, 0]), false, 'RoaringBitmap32::deserialize - corrupted data, wrong cardinality header'],
      ['a truncated portable image in native framing', () => Buffer.from([2, 0x3a, 0x30]), false, 'RoaringBitmap32::deserialize - deserialization failed'],
    ];
    for (const [name, make, portable, message] of failures) {
      it(`fails asynchronously on ${name} (${mode})`, async () => {
        const [error, bitmap] = await outcome(mode, RoaringBitmap32.deserializeAsync, [make(), portable]);
        assertFailedWith(error, message);
        assert.equal(bitmap, undefined);
      });
    }
  }

  it('takes the flag and the callback in either order; only true selects the portable form', async () => {
    const portable = portableImage(values);
    const orders = [
      [(cb) => [portable, cb, true], null],
      [(cb) => [portable, true, cb], null],
      [(cb) => [portable, cb], 'RoaringBitmap32::deserialize - invalid portable header byte'],
      [(cb) => [portable, 1, cb], 'RoaringBitmap32::deserialize - invalid portable header byte'],
      [(cb) => [portable, 'true', cb], 'RoaringBitmap32::deserialize - invalid portable header byte'],
      [(cb) => [portable, cb, 1], 'RoaringBitmap32::deserialize - invalid portable header byte'],
    ];
    for (const [makeArgs, message] of orders) {
      const { self, args } = await viaCallback(RoaringBitmap32.deserializeAsync, makeArgs);
      assert.equal(self, globalThis);
      if (message === null) {
        assert.equal(args[0], null);
        assertBitmap(args[1], values);
      } else {
        assertFailedWith(args[0], message);
      }
    }
  });

  it('runs in Promise mode when no argument after the bytes is a function', async () => {
    const promise = RoaringBitmap32.deserializeAsync(portableImage([5]), true, 'no callback');
    assert.ok(promise instanceof Promise);
    assertBitmap(await promise, [5]);
  });

  it('refuses anything but a byte array at once and starts nothing', async () => {
    const callback = neverCalled();
    const refused = [[], [undefined], [null], ['\u0001'], [[1, 0, 0, 0, 0]], [new Uint16Array(4)], [new DataView(new ArrayBuffer(5))], [new ArrayBuffer(5)], [callback]];
    for (const args of refused) {
      assert.throws(() => RoaringBitmap32.deserializeAsync(...args, callback), {
        name: 'TypeError',
        message: 'RoaringBitmap32::deserializeAsync - first argument must be Uint8Array or Buffer',
      });
    }
    await nextLoopTurn();
    assert.equal(callback.calls, 0);
  });

  it('reads the bytes even when a resizable buffer is shrunk right after the call', async () => {
    const image = portableImage(values);
    const buffer = new ArrayBuffer(image.length, { maxByteLength: 1 << 16 });
    new Uint8Array(buffer).set(image);
    const promise = RoaringBitmap32.deserializeAsync(new Uint8Array(buffer), true);
    buffer.resize(0);
    assertBitmap(await promise, values);
  });

  it('reads the bytes even when the buffer is detached right after the call', async () => {
    const bytes = new Uint8Array(portableImage(values));
    const promise = RoaringBitmap32.deserializeAsync(bytes, true);
    structuredClone(bytes.buffer, { transfer: [bytes.buffer] });
    assert.equal(bytes.length, 0);
    assertBitmap(await promise, values);
  });
});

describe('deserializeParallelAsync', () => {
  const a = [1, 2, 3];
  const b = [100000, 200000];
  const c = [4294967295];

  for (const mode of modes) {
    it(`decodes every element in order (${mode})`, async () => {
      const images = [portableImage(a), portableImage(b), portableImage([]), portableImage(c)];
      const [error, bitmaps] = await outcome(mode, RoaringBitmap32.deserializeParallelAsync, [images, true]);
      assert.equal(error, null);
      assert.ok(Array.isArray(bitmaps));
      assert.equal(bitmaps.length, 4);
      [a, b, [], c].forEach((expected, i) => assertBitmap(bitmaps[i], expected));
    });

    it(`yields an empty Array for an empty Array (${mode})`, async () => {
      const [error, bitmaps] = await outcome(mode, RoaringBitmap32.deserializeParallelAsync, [[]]);
      assert.equal(error, null);
      assert.deepEqual(bitmaps, []);
    });

    it(`gives empty bitmaps for null, undefined and hole elements (${mode})`, async () => {
      // eslint-disable-next-line no-sparse-arrays
      const images = [nativeImage(a), null, , undefined, new Uint8Array(0), nativeImage(b)];
      const [error, bitmaps] = await outcome(mode, RoaringBitmap32.deserializeParallelAsync, [images]);
      assert.equal(error, null);
      assert.equal(bitmaps.length, 6);
      [a, [], [], [], [], b].forEach((expected, i) => assertBitmap(bitmaps[i], expected));
      assert.notEqual(bitmaps[1], bitmaps[2], 'every element gets an object of its own');
    });

    it(`fails the whole job on one malformed element (${mode})`, async () => {
      const images = [];
      for (let i = 0; i < 40; i++) images.push(nativeImage([i]));
      images[17] = Buffer.from([1, 9, 0, 0, 0]);
      const [error, bitmaps] = await outcome(mode, RoaringBitmap32.deserializeParallelAsync, [images]);
      assertFailedWith(error, 'RoaringBitmap32::deserialize - corrupted data, wrong cardinality header');
      assert.equal(bitmaps, undefined);
    });

    it(`fails when the flag does not match the form (${mode})`, async () => {
      const [error] = await outcome(mode, RoaringBitmap32.deserializeParallelAsync, [[nativeImage(a), nativeImage(b)], true]);
      assertFailedWith(error, 'RoaringBitmap32::deserialize - portable deserialization failed');
    });
  }

  it('decodes many elements, each exactly once, whatever the task count', async () => {
    const images = [];
    for (let i = 0; i < 500; i++) images.push(portableImage([i, i + 70000]));
    const same = portableImage([42]);
    images.push(same, same);
    const bitmaps = await RoaringBitmap32.deserializeParallelAsync(images, true);
    assert.equal(bitmaps.length, 502);
    for (let i = 0; i < 500; i++) assertBitmap(bitmaps[i], [i, i + 70000]);
    assertBitmap(bitmaps[500], [42]);
    assertBitmap(bitmaps[501], [42]);
  });

  it('takes the flag and the callback in either order', async () => {
    const images = [portableImage(a)];
    for (const makeArgs of [(cb) => [images, cb, true], (cb) => [images, true, cb]]) {
      const { self, args } = await viaCallback(RoaringBitmap32.deserializeParallelAsync, makeArgs);
      assert.equal(self, globalThis);
      assert.equal(args[0], null);
      assertBitmap(args[1][0], a);
    }
    for (const makeArgs of [(cb) => [images, cb], (cb) => [images, 1, cb]]) {
      const { args } = await viaCallback(RoaringBitmap32.deserializeParallelAsync, makeArgs);
      assertFailedWith(args[0], 'RoaringBitmap32::deserialize - invalid portable header byte');
    }
  });

  it('refuses a first argument that is not an Array', async () => {
    const callback = neverCalled();
    for (const args of [[], [null], [portableImage(a)], [{ length: 1, 0: portableImage(a) }], ['ab'], [new Set()]]) {
      assert.throws(() => RoaringBitmap32.deserializeParallelAsync(...args, callback), {
        name: 'TypeError',
        message: 'RoaringBitmap32::deserializeParallelAsync requires an array as first argument',
      });
    }
    await nextLoopTurn();
    assert.equal(callback.calls, 0);
  });

  it('refuses elements that are not byte arrays, or that cannot be read', async () => {
    const callback = neverCalled();
    const throwingElement = [portableImage(a)];
    Object.defineProperty(throwingElement, 1, {
      get() {
        throw new Error('element getter');
      },
    });
    const refused = [[1], ['x'], [{}], [[1, 0, 0, 0, 0]], [new Uint16Array(2)], [new DataView(new ArrayBuffer(1))], [new ArrayBuffer(1)], [false]];
    for (const array of [...refused.map((bad) => [portableImage(a), ...bad]), throwingElement]) {
      assert.throws(() => RoaringBitmap32.deserializeParallelAsync(array, true, callback), {
        name: 'TypeError',
        message: 'RoaringBitmap32::deserializeParallelAsync - Array must contains only Uint8Array or Buffer elements',
      });
    }
    await nextLoopTurn();
    assert.equal(callback.calls, 0);
  });

  it('accepts 33554431 elements and refuses one more before reading any', () => {
    // Sparse arrays: the length is what is checked, and building a dense one would take hundreds of megabytes.
    const largest = [];
    largest[33554430] = null;
    largest[0] = 'not bytes';
    assert.throws(() => RoaringBitmap32.deserializeParallelAsync(largest), {
      name: 'TypeError',
      message: 'RoaringBitmap32::deserializeParallelAsync - Array must contains only Uint8Array or Buffer elements',
    });

    const tooBig = [];
    tooBig[33554431] = null;
    let reads = 0;
    Object.defineProperty(tooBig, 0, {
      get() {
        reads++;
        return null;
      },
    });
    assert.throws(() => RoaringBitmap32.deserializeParallelAsync(tooBig), {
      name: 'TypeError',
      message: 'RoaringBitmap32::deserializeParallelAsync - array too big',
    });
    assert.equal(reads, 0);
  });

  it('is not disturbed by later changes to the input Array', async () => {
    const images = [portableImage(a), portableImage(b)];
    const promise = RoaringBitmap32.deserializeParallelAsync(images, true);
    images[0] = 'replaced';
    images.length = 1;
    const bitmaps = await promise;
    assert.equal(bitmaps.length, 2);
    assertBitmap(bitmaps[0], a);
    assertBitmap(bitmaps[1], b);
  });
});

describe('completion', () => {
  it('runs process.nextTick and microtask work queued by the callback before the next loop callback', async () => {
    const order = [];
    await new Promise((resolve) => {
      RoaringBitmap32.fromArrayAsync([1], () => {
        setImmediate(() => {
          order.push('immediate');
          resolve();
        });
        process.nextTick(() => order.push('tick'));
        queueMicrotask(() => order.push('microtask'));
      });
    });
    assert.deepEqual(order, ['tick', 'microtask', 'immediate']);
  });

  it('runs the reactions of the Promise as part of the completion', async () => {
    const order = [];
    await new Promise((resolve) => {
      RoaringBitmap32.deserializeAsync(portableImage([1]), true).then(() => {
        order.push('reaction');
        setImmediate(() => {
          order.push('immediate');
          resolve();
        });
        process.nextTick(() => order.push('tick'));
      });
    });
    assert.deepEqual(order, ['reaction', 'tick', 'immediate']);
  });

  it('carries the AsyncLocalStorage context of the call to the callback and to Promise reactions', async () => {
    const storage = new AsyncLocalStorage();
    const seen = await storage.run({ id: 'callback' }, () => {
      return new Promise((resolve) => {
        RoaringBitmap32.fromArrayAsync([1], () => resolve(storage.getStore()));
      });
    });
    assert.deepEqual(seen, { id: 'callback' });

    const seenByParallel = await storage.run({ id: 'parallel' }, () => {
      return new Promise((resolve) => {
        RoaringBitmap32.deserializeParallelAsync([portableImage([1]), portableImage([2])], true, () => resolve(storage.getStore()));
      });
    });
    assert.deepEqual(seenByParallel, { id: 'parallel' });

    const seenByReaction = await storage.run({ id: 'promise' }, () =>
      RoaringBitmap32.deserializeAsync(nativeImage([1])).then(() => storage.getStore()),
    );
    assert.deepEqual(seenByReaction, { id: 'promise' });
    assert.equal(storage.getStore(), undefined);
  });

  it('keeps inputs alive when every reference is dropped right after the call', async () => {
    v8.setFlagsFromString('--expose-gc');
    const gc = vm.runInNewContext('gc');
    const many = 200000;
    const start = () => {
      const values = new Uint32Array(many);
      for (let i = 0; i < many; i++) values[i] = i * 7;
      const images = [];
      for (let i = 0; i < 64; i++) images.push(portableImage([i, i + 100000, i + 2000000]));
      const sparse = [];
      for (let i = 0; i < many; i++) sparse.push(i * 5);
      return [
        RoaringBitmap32.fromArrayAsync(values),
        RoaringBitmap32.fromArrayAsync(sparse), // converted to a Uint32Array that only the job holds
        RoaringBitmap32.deserializeAsync(new RoaringBitmap32(values).serialize(true), true),
        RoaringBitmap32.deserializeParallelAsync(images, true),
      ];
    };
    const promises = start();
    for (let i = 0; i < 5; i++) {
      gc();
      await nextLoopTurn();
    }
    const [fromTyped, fromArray, decoded, parallel] = await Promise.all(promises);
    gc();
    assert.equal(fromTyped.size, many);
    assert.ok(fromTyped.has((many - 1) * 7));
    assert.equal(fromArray.size, many);
    assert.ok(fromArray.has((many - 1) * 5));
    assert.equal(decoded.size, many);
    assert.equal(parallel.length, 64);
    parallel.forEach((bitmap, i) => assertBitmap(bitmap, [i, i + 100000, i + 2000000]));
  });
});

const runChild = (source) =>
  spawnSync(process.execPath, ['-e', source], { cwd: packageRoot, encoding: 'utf8', timeout: 60000 });

describe('a setter on Array.prototype while the result is built', () => {
  it('is never called: the job resolves with every bitmap as an own element', () => {
    // The parallel job stores its bitmaps into a fresh Array as an array literal would, so a setter (here one that
    // throws) for index 0 on Array.prototype never sees them; the child process keeps the setter away from
    // everything else.
    const child = runChild(`
      const { RoaringBitmap32 } = require('./');
      const image = new RoaringBitmap32([1]).serialize(true);
      const describe = (v) => (v instanceof Error ? v.constructor.name + ': ' + v.message : String(v));
      let calls = 0;
      Object.defineProperty(Array.prototype, 0, {
        configurable: true,
        set() {
          calls++;
          throw new RangeError('from a setter');
        },
      });
      (async () => {
        let out = ''; // a string: an array would meet the setter itself
        try {
          const result = await RoaringBitmap32.deserializeParallelAsync([image], true);
          out += (Object.hasOwn(result, 0) && result[0].size) + ' ';
        } catch (error) {
          out += describe(error) + ' ';
        }
        out += await new Promise((resolve) =>
          RoaringBitmap32.deserializeParallelAsync([image], true, (error, result) => resolve(error ? describe(error) : Object.hasOwn(result, 0) && result[0].size)),
        );
        delete Array.prototype[0];
        process.stdout.write(out + ' ' + calls);
      })();
    `);
    assert.equal(child.status, 0, child.stderr);
    assert.equal(child.stdout, '1 1 0');
  });
});

describe('exceptions thrown by the callback', () => {

  it('reach process uncaughtException, and later jobs still complete', () => {
    const child = runChild(`
      const { RoaringBitmap32 } = require('./');
      const caught = [];
      process.on('uncaughtException', (error) => caught.push(error.message));
      RoaringBitmap32.fromArrayAsync([1], () => { throw new Error('thrown by the callback'); });
      RoaringBitmap32.deserializeParallelAsync([], () => { throw new Error('thrown again'); });
      let size;
      setTimeout(() => RoaringBitmap32.fromArrayAsync([2], (error, bitmap) => (size = bitmap.size)), 20);
      process.on('exit', () => process.stdout.write(JSON.stringify({ caught: caught.sort(), size })));
    `);
    assert.equal(child.status, 0, child.stderr);
    assert.deepEqual(JSON.parse(child.stdout), { caught: ['thrown again', 'thrown by the callback'], size: 1 });
  });

  it('end the process like any uncaught exception when nothing handles them', () => {
    const child = runChild(`
      const { RoaringBitmap32 } = require('./');
      RoaringBitmap32.fromArrayAsync([1], () => { throw new Error('nobody catches this'); });
    `);
    assert.notEqual(child.status, 0);
    assert.match(child.stderr, /nobody catches this/);
  });
});
