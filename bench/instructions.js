'use strict';
// What a member that returns a new bitmap or array costs beyond the library, in instructions (callgrind), which a
// busy machine does not blur: the member called in a loop (bench/lib/ops-loop.js, under node --jitless --predictable
// so that every run executes the same instructions) against the same library call in a C++ loop
// (bench/native/ops-loop.cpp) plus the loop of an empty native call. Each figure is the difference between runs of
// two lengths, per iteration, so start-up drops out. The collector's share (what the collections cost that the
// reported native memory brings on) is shown apart. Needs valgrind.
//   node bench/instructions.js [--members=and,clone,...] [--n=10000]

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { buildOpsLoop } = require('./native/build.js');

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const given = argv.find((a) => a.startsWith(`--${name}=`));
  return given ? given.slice(name.length + 3) : fallback;
};
const n = option('n', '10000');
// Each member and the library call it makes.
const floors = {
  andSmall: 'andSmall',
  and: 'and',
  or: 'or',
  xor: 'xor',
  andNot: 'andNot',
  intersection: 'and',
  union: 'or',
  symmetricDifference: 'xor',
  difference: 'andNot',
  clone: 'clone',
  toUint32Array: 'toUint32Array',
};
const members = option('members', Object.keys(floors).join(',')).split(',');
const shortRun = 4000;
const longRun = 12000;
// The engine's collector, by the names of its routines.
const collector = /Scaveng|Marking|MarkCompact|Sweep|Evacuat|IteratePointers|SizeFromMap|RememberedSet|SlotSet|IncrementalMarking|Concurrent|ObjectCache|VisitRoot|ShouldVisit|VisitMapPointer|GlobalHandles::(Iterate|Process|Compute|Post|Invoke)|weakCallback/;

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-instructions-'));

/** Instructions of one run: the total, and the part spent in routines whose names match collector. */
function count(command, args, tag) {
  const out = path.join(tmp, `${tag}.out`);
  const result = spawnSync('valgrind', ['--tool=callgrind', `--callgrind-out-file=${out}`, command, ...args], { stdio: 'ignore' });
  if (result.status !== 0) throw new Error(`instructions: ${command} ${args.join(' ')} failed under callgrind`);
  const annotated = spawnSync('callgrind_annotate', ['--threshold=100', out], { encoding: 'utf8', maxBuffer: 1 << 26 }).stdout;
  let total = 0;
  let gc = 0;
  for (const line of annotated.split('\n')) {
    const m = /^\s*([\d,]+)\s+(?:\(.*?\)\s+)?(\S.*)$/.exec(line);
    if (!m) continue;
    const value = Number(m[1].replace(/,/g, ''));
    if (m[2].includes('PROGRAM TOTALS')) total = value;
    else if (m[2].includes(':') && collector.test(m[2])) gc += value;
  }
  return { total, gc };
}

/** Per iteration: the difference between the long and the short run. */
function perIteration(command, argsOf, tag) {
  const short = count(command, argsOf(shortRun), `${tag}-short`);
  const long = count(command, argsOf(longRun), `${tag}-long`);
  const runs = longRun - shortRun;
  return { total: (long.total - short.total) / runs, gc: (long.gc - short.gc) / runs };
}

try {
  const loop = buildOpsLoop();
  const script = path.join(__dirname, 'lib', 'ops-loop.js');
  const nodeArgs = ['--jitless', '--predictable', '--hash-seed=1', '--random-seed=1', script];
  const js = (member) => perIteration(process.execPath, (iterations) => [...nodeArgs, member, String(iterations), n], member);
  const empty = js('empty');
  const lines = [
    `instructions per call, two bitmaps of ${n} values drawn from [0, ${2 * n}) (andSmall: of 3 values); empty native call ${empty.total.toFixed(0)}`,
    '',
    '| member | module | of which the collector | C++ floor | module less the collector ÷ (floor + empty call) |',
    '|---|--:|--:|--:|--:|',
  ];
  for (const member of members) {
    if (!(member in floors)) throw new Error(`instructions: no member ${member}`);
    process.stderr.write(`instructions: ${member}\n`);
    const m = js(member);
    const f = perIteration(loop, (iterations) => [floors[member], String(iterations), n], `floor-${member}`);
    const ratio = (m.total - m.gc) / (f.total + empty.total);
    lines.push(`| ${member} | ${m.total.toFixed(0)} | ${m.gc.toFixed(0)} | ${f.total.toFixed(0)} | ${ratio.toFixed(2)} |`);
  }
  process.stdout.write(`${lines.join('\n')}\n`);
} finally {
  fs.rmSync(tmp, { recursive: true, force: true });
}
