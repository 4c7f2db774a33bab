#!/usr/bin/env node
'use strict';
// Runs the differential test of test/differential.test.js outside the test runner.
//
//   node tools/differential.js [--seconds N] [--seed S] [--bits 64]   rounds for N seconds (default 60) from seed S
//   node tools/differential.js [--bits 64] --seed S --steps N        replays one round (as a failure names it) up to step N
// --bits 64 runs the RoaringBitmap64 test (test/helpers/differential64) instead of the RoaringBitmap32 one.
//
// Prints the number of steps that ran; exits 1 at the first disagreement, naming its seed and step.

const { randomInt } = require('node:crypto');
const bits = process.argv.includes('--bits') ? process.argv[process.argv.indexOf('--bits') + 1] : '32';
const { runFor, runRound } = require(bits === '64' ? '../test/helpers/differential64/runner.js' : '../test/helpers/differential/runner.js');

function option(name) {
  const index = process.argv.indexOf(`--${name}`);
  return index === -1 ? undefined : Number(process.argv[index + 1]);
}

async function main() {
  const seed = option('seed') ?? randomInt(2 ** 32);
  const steps = option('steps');
  if (steps !== undefined) {
    await runRound(seed >>> 0, steps);
    process.stdout.write(`differential: seed ${seed}: ${steps} steps agree with the model\n`);
    return;
  }
  const seconds = option('seconds') ?? 60;
  process.stdout.write(`differential: seed ${seed}, ${seconds} s\n`);
  const result = await runFor(seconds, seed >>> 0);
  process.stdout.write(`differential: seed ${seed}: ${result.steps} steps in ${result.rounds} rounds agree with the model\n`);
}

main().catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exitCode = 1;
});
