'use strict';
// Run with --allow-natives-syntax. Calls each single-value member once from a caller that V8 never optimizes and
// once from a caller optimized for that very receiver and argument (where V8 calls the member's fast function),
// over a table of receivers and arguments, and prints one JSON line per case with both outcomes.

const { RoaringBitmap32, RoaringBitmap64 } = require('../..');

const start = [0, 7, 65536, 4294967295];

/** An image whose bitset container holds more bits than it states: a view over it fails at its first read. */
function damagedImage() {
  const bitmap = new RoaringBitmap32();
  for (let i = 0; i < 20000; i += 2) bitmap.add(i);
  const image = Buffer.from(bitmap.serialize(true));
  image[image.length - 1] = 0xff;
  return image;
}
const damaged = damagedImage();

// Each receiver is made afresh for every call, so that no call sees what another one changed.
const receivers = [
  ['a bitmap', () => new RoaringBitmap32(start)],
  ['a frozen view', () => RoaringBitmap32.view(new RoaringBitmap32(start).serialize(true))],
  ['a damaged view', () => RoaringBitmap32.view(Buffer.from(damaged))],
  ['a plain object', () => ({})],
  ['an object inheriting from a bitmap', () => Object.create(new RoaringBitmap32(start))],
  ['a RoaringBitmap64', () => new RoaringBitmap64([7n])],
];

const argumentLists = [
  ['0', () => [0]],
  ['7', () => [7]],
  ['8', () => [8]],
  ['4294967295', () => [4294967295]],
  ['NaN', () => [NaN]],
  ['-0', () => [-0]],
  ['1.5', () => [1.5]],
  ['-1', () => [-1]],
  ['2^32', () => [2 ** 32]],
  ['a string', () => ['7']],
  ['a bigint', () => [7n]],
  ['an object with valueOf', () => [{ valueOf: () => 7 }]],
  ['a Number object', () => [Object(7)]],
  ['undefined', () => [undefined]],
  ['null', () => [null]],
  ['nothing', () => []],
  ['two values', () => [8, 9]],
  ['a bitmap', () => [new RoaringBitmap32([7])]],
  ['a damaged view', () => [RoaringBitmap32.view(Buffer.from(damaged))]],
];

const members = ['has', 'contains', 'tryAdd', 'remove', 'delete', 'add'];

// The same for RoaringBitmap64, whose values are bigints from 0 to 2^64 - 1 and safe integer numbers >= 0.
const start64 = [0n, 7n, 2n ** 64n - 1n];
/** A 64-bit image whose one bucket holds that damaged bitset: its view fails at its first read too. */
function damagedImage64() {
  const head = Buffer.alloc(12);
  head.writeBigUInt64LE(1n);
  return Buffer.concat([head, damaged]);
}
const damaged64 = damagedImage64();
const receivers64 = [
  ['a bitmap', () => new RoaringBitmap64(start64)],
  ['a frozen view', () => RoaringBitmap64.view(new RoaringBitmap64(start64).serialize())],
  ['a damaged view', () => RoaringBitmap64.view(Buffer.from(damaged64))],
  ['a plain object', () => ({})],
  ['a RoaringBitmap32', () => new RoaringBitmap32([7])],
];
const argumentLists64 = [
  ['0n', () => [0n]],
  ['7n', () => [7n]],
  ['8n', () => [8n]],
  ['2^64 - 1', () => [2n ** 64n - 1n]],
  ['2^64', () => [2n ** 64n]],
  ['-1n', () => [-1n]],
  ['the number 7', () => [7]],
  ['2^53 - 1', () => [2 ** 53 - 1]],
  ['2^53', () => [2 ** 53]],
  ['1.5', () => [1.5]],
  ['-0', () => [-0]],
  ['NaN', () => [NaN]],
  ['a string', () => ['7']],
  ['an object with valueOf', () => [{ valueOf: () => 7n }]],
  ['undefined', () => [undefined]],
  ['nothing', () => []],
];
const members64 = ['has', 'tryAdd', 'remove', 'delete', 'add'];

/** Bigints as text, so that outcomes print as JSON. */
const printable = (key, value) => (typeof value === 'bigint' ? `${value}n` : value);

let callers = 0;

/**
 * A caller of its own (its own feedback and code) for one member, arity and way of calling. Each source differs:
 * V8 shares the compiled function between equal sources.
 */
function newCaller(member, arity, viaCall) {
  const names = Array.from({ length: arity }, (_, i) => `a${i}`);
  const call = viaCall ? `proto.${member}.call(${['r', ...names].join(', ')})` : `r.${member}(${names.join(', ')})`;
  return new Function('proto', 'r', ...names, `return ${call}; // caller ${++callers}`);
}

/** What a call answered or threw, and the values of its receiver afterwards. */
function outcome(Class, caller, receiver, args) {
  let result;
  try {
    result = caller(Class.prototype, receiver, ...args);
  } catch (error) {
    return { threw: `${error.constructor.name}: ${error.message}` };
  }
  let values = null;
  if (receiver instanceof Class) {
    try {
      values = receiver.toArray();
    } catch (error) {
      values = `${error.constructor.name}: ${error.message}`;
    }
  }
  return { result: result === receiver ? 'the receiver' : typeof result === 'undefined' ? 'undefined' : result, values };
}

const classes = [
  [RoaringBitmap32, members, receivers, argumentLists],
  [RoaringBitmap64, members64, receivers64, argumentLists64],
];

for (const [Class, classMembers, classReceivers, classArguments] of classes) {
  for (const member of classMembers) {
    for (const [receiverLabel, makeReceiver] of classReceivers) {
      const viaCall = !(makeReceiver() instanceof Class) || receiverLabel.startsWith('an object');
      for (const [argumentLabel, makeArguments] of classArguments) {
        const arity = makeArguments().length;
        const slowCaller = newCaller(member, arity, viaCall);
        %NeverOptimizeFunction(slowCaller);
        const slow = outcome(Class, slowCaller, makeReceiver(), makeArguments());

        const fastCaller = newCaller(member, arity, viaCall);
        outcome(Class, fastCaller, makeReceiver(), makeArguments());
        %PrepareFunctionForOptimization(fastCaller);
        outcome(Class, fastCaller, makeReceiver(), makeArguments());
        outcome(Class, fastCaller, makeReceiver(), makeArguments());
        %OptimizeFunctionOnNextCall(fastCaller);
        const fast = outcome(Class, fastCaller, makeReceiver(), makeArguments());
        const label = `${Class.name}: ${member} on ${receiverLabel} with ${argumentLabel}`;
        process.stdout.write(`${JSON.stringify({ label, slow, fast }, printable)}\n`);
      }
    }
  }
}

// A warm loop: optimized callers interleaved with reads and changes of every other kind, against a model Set.
const model = new Set(start);
const bitmap = new RoaringBitmap32(start);
function step(value, kind) {
  switch (kind) {
    case 0: return bitmap.has(value) === model.has(value);
    case 1: return bitmap.tryAdd(value) === (!model.has(value) && Boolean(model.add(value)));
    case 2: bitmap.remove(value); model.delete(value); return true;
    case 3: return bitmap.delete(value) === model.delete(value);
    default: bitmap.add(value); model.add(value); return true;
  }
}
let mismatches = 0;
let seed = 1;
for (let round = 0; round < 40; round++) {
  for (let i = 0; i < 5000; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const value = round % 2 === 0 ? seed % 3000 : (seed * 65537) >>> 0;
    if (!step(value, seed % 5)) mismatches++;
  }
  if (bitmap.size !== model.size) mismatches++;
  if (round % 8 === 3) bitmap.runOptimize();
  if (round % 8 === 5) bitmap.copyFrom(RoaringBitmap32.deserialize(bitmap.serialize(true), true));
}
const sorted = [...model].sort((a, b) => a - b);
const same = JSON.stringify(bitmap.toArray()) === JSON.stringify(sorted);
process.stdout.write(`${JSON.stringify({ label: 'a warm loop against a Set', slow: { mismatches: 0, same: true }, fast: { mismatches, same } })}\n`);
