'use strict';
// Turns the figures into markdown tables, the README block, the target checks and the SVG chart.

const fs = require('node:fs');

const MODULE = 'bitmap32';
const RUN_OPTIMIZED = 'bitmap32 (runOptimize)';
const isModule = (name) => name === MODULE || name === RUN_OPTIMIZED;
const BITSETS = ['typedfastbitset', 'fastbitset', 'bitset'];
const START = '<!-- bench:results:start -->';
const END = '<!-- bench:results:end -->';

function fmt(x) {
  if (x === undefined || x === null || Number.isNaN(x)) return '—';
  const a = Math.abs(x);
  if (a >= 1000) return Math.round(x).toLocaleString('en-US');
  if (a >= 100) return x.toFixed(0);
  if (a >= 10) return x.toFixed(1);
  if (a >= 1) return x.toFixed(2);
  return x.toFixed(3);
}

function ratio(x) {
  if (!Number.isFinite(x)) return '—';
  return x >= 100 ? `${x.toFixed(0)}×` : x >= 10 ? `${x.toFixed(1)}×` : `${x.toFixed(2)}×`;
}

/** Figure of an operation in its display unit. */
function shown(op, ns) {
  if (ns === undefined) return undefined;
  return op.unit === 'µs/op' ? ns / 1000 : ns;
}

function floorOf(entry, op) {
  const f = entry.floor[op.floor || op.id];
  return f && Number.isFinite(f.ns) ? f : undefined;
}

function ok(r) {
  return r && r.ns !== undefined && !r.error && !r.mismatch;
}

/** Marks results whose digest disagrees with the majority of the contenders (and the C++ floor). */
function crossCheck(entry, ops) {
  for (const op of ops) {
    const figures = entry.figures[op.id] || {};
    const votes = new Map();
    const cast = (d) => d !== undefined && votes.set(d, (votes.get(d) || 0) + 1);
    for (const r of Object.values(figures)) if (r && !r.error) cast(r.digest);
    const f = floorOf(entry, op);
    if (f) cast(f.digest);
    let reference;
    let best = 0;
    for (const [d, count] of votes) if (count > best) [reference, best] = [d, count];
    for (const [name, r] of Object.entries(figures)) {
      if (r && !r.error && r.digest !== reference) {
        r.mismatch = true;
        entry.notes.push(`${op.id}: ${name} gave ${r.digest}, the others ${reference}`);
      }
    }
    if (f && f.digest !== reference) {
      f.mismatch = true;
      entry.notes.push(`${op.id}: the C++ floor gave ${f.digest}, the others ${reference}`);
    }
    entry.reference = entry.reference || {};
    entry.reference[op.id] = reference;
  }
  const portable = entry.figures['deserialize.portable'] && entry.figures['deserialize.portable'][MODULE];
  if (portable && portable.bytes !== undefined && entry.floor['bytes.portable']) {
    const cBytes = Number(entry.floor['bytes.portable'].raw);
    if (cBytes !== portable.bytes) entry.notes.push(`portable image: bitmap32 wrote ${portable.bytes} bytes, CRoaring ${cBytes}`);
  }
}

function bestPeer(entry, op, names) {
  const figures = entry.figures[op.id] || {};
  let best;
  for (const [name, r] of Object.entries(figures)) {
    if (isModule(name) || !ok(r)) continue;
    if (names && !names.includes(name)) continue;
    if (!best || r.ns < best.ns) best = { name, ns: r.ns };
  }
  return best;
}

function cell(op, r) {
  if (!r) return '—';
  if (r.error) return /not implemented/.test(r.error) ? 'n/i' : 'err';
  if (r.mismatch) return `✗ ${fmt(shown(op, r.ns))}`;
  return fmt(shown(op, r.ns));
}

function largestSize(results) {
  return Math.max(...results.sizes);
}

function machineLine(results) {
  const m = results.machine;
  return `${m.cpu}, ${m.cores} cores, ${m.memory}; ${m.os}; Node.js ${m.node} (V8 ${m.v8}); CRoaring ${results.floorInfo.version || '?'} (Debian, no POPCNT)`;
}

function speedTable(results, ops, entry) {
  const names = results.contenders.filter((name) => name !== MODULE);
  const lines = [];
  lines.push(`| operation | unit | bitmap32 | C++ floor | bitmap32 ÷ floor | ${names.join(' | ')} | best peer ÷ bitmap32 |`);
  lines.push(`|---|---|--:|--:|--:|${names.map(() => '--:|').join('')}--:|`);
  for (const op of ops) {
    const figures = entry.figures[op.id] || {};
    const m = figures[MODULE];
    const f = floorOf(entry, op);
    const best = bestPeer(entry, op);
    const row = [
      op.title,
      op.unit,
      cell(op, m),
      f ? fmt(shown(op, f.ns)) : '—',
      ok(m) && f ? ratio(m.ns / f.ns) : '—',
      ...names.map((name) => cell(op, figures[name])),
      ok(m) && best ? `${ratio(best.ns / m.ns)} (${best.name})` : '—',
    ];
    lines.push(`| ${row.join(' | ')} |`);
  }
  return lines.join('\n');
}

function memoryTable(results, sizesToShow) {
  const names = results.contenders;
  const lines = [];
  lines.push(`| data | values | ${names.join(' | ')} | CRoaring (malloc'd) |`);
  lines.push(`|---|--:|${names.map(() => '--:|').join('')}--:|`);
  for (const n of sizesToShow) {
    for (const dist of results.dists) {
      const key = `${dist}-${n}`;
      const mem = results.memory[key];
      if (!mem) continue;
      const row = [dist, n.toLocaleString('en-US')];
      for (const name of names) {
        const r = mem[name];
        row.push(r ? (r.error ? 'err' : fmt(r.bytesPerValue)) : '—');
      }
      row.push(fmt(mem.floor));
      lines.push(`| ${row.join(' | ')} |`);
    }
  }
  return lines.join('\n');
}

const NOTES = [
  'The bitset packages (typedfastbitset, fastbitset, bitset) cannot hold values of 2^31 and above (they turn negative or vanish), so they are left out of the sparse workloads (values over the whole 32-bit space).',
  "The C++ floor makes the same CRoaring calls the addon makes, on the same values, from a program built with g++ -O3 (as the addon is) against the system library: the cost of the library alone. Where the module returns a new array or Buffer, the floor also takes a fresh block of that size with malloc; deserialization in the floor runs the addon's own V8-free codec (validation, then the library's decoder). Debian's CRoaring is built for plain x86-64 without POPCNT, so its bitset (dense) algebra is slower than a POPCNT build; the addon defines the library's bitset-container routines again over its own kernels (one level per process, the best the CPU runs — AVX-512, AVX2, POPCNT or portable — or the one `BITMAP32_KERNELS` names; see `_kernels`), and the floor program links the same definitions, so both run them.",
  'Set and the sorted Uint32Array have no byte form: their serialize/deserialize rows copy the raw 32-bit values (in the Set\'s insertion order); the bitset packages copy their word arrays. Set\'s toUint32Array is in insertion order (unsorted). bitset has no in-place algebra and its iterator yields bits, not values; the sorted array has no in-place algebra or cheap single add. "—": not available; "n/i": not implemented in this build; "✗": result disagreed with the other contenders.',
  'bitmap32 (runOptimize): the same module, its bitmaps built from the values and then runOptimize() (run containers), as a user with runs in the data does; clustered data only.',
  'Memory: resident-set growth per value while many instances built from the same sorted values are alive (each contender in its own process, gc() before each reading), so the module\'s native memory is counted; the last column is what the allocator handed out to CRoaring for the same bitmaps in the C++ program.',
];

function targets(results, ops) {
  const n = largestSize(results);
  const rows = [];
  const add = (issue, what, value, target, pass, note = '') => rows.push({ issue, what, value, target, pass, note });
  const byId = Object.fromEntries(ops.map((op) => [op.id, op]));
  for (const dist of results.dists) {
    const entry = results.data[`${dist}-${n}`];
    if (!entry) continue;
    const mod = (id) => entry.figures[id] && entry.figures[id][MODULE];
    const floorRatio = (id) => {
      const m = mod(id);
      const f = floorOf(entry, byId[id]);
      return ok(m) && f ? m.ns / f.ns : undefined;
    };
    for (const id of ['build.random', 'build.sorted', 'addMany', 'toUint32Array', 'and', 'or', 'xor', 'andNot', 'andCardinality', 'orCardinality', 'orMany', 'serialize.portable', 'serialize.native']) {
      const r = floorRatio(id);
      add(7, `${dist}: ${id} ÷ C++ floor`, r, '≤ 1.10', r !== undefined && r <= 1.1);
    }
    for (const [id, ref, what] of [
      ['toUint32Array', 'toUint32Array.warm', 'the library writing into a block reused warm'],
      ['serialize.portable', 'serialize.portable.warm', 'the library writing into a block reused warm'],
      ['orMany', 'orMany.lazy', "the library's other union of many, roaring_bitmap_or_many (not the specified one)"],
    ]) {
      const m = mod(id);
      const f = entry.floor[ref];
      if (ok(m) && f) add(7, `${dist}: ${id} ÷ ${what}`, m.ns / f.ns, 'shown', null);
    }
    const hasFloor = entry.floor.has;
    const hasSet = entry.figures.has && entry.figures.has.Set;
    if (hasFloor && ok(hasSet)) add(7, `${dist}: has, the library alone in C++ ÷ Set.prototype.has`, hasFloor.ns / hasSet.ns, 'shown', null);
    for (const id of ['build.random', 'addMany', 'toUint32Array']) {
      const r = floorRatio(id);
      add(3, `${dist}: ${id} ÷ C++ floor`, r, '≤ 1.20', r !== undefined && r <= 1.2);
    }
    for (const id of ['and', 'or', 'xor', 'andNot', 'andCardinality', 'orMany']) {
      const r = floorRatio(id);
      add(4, `${dist}: ${id} ÷ C++ floor`, r, '≤ 1.10', r !== undefined && r <= 1.1);
      const m = mod(id);
      const s = entry.figures[id] && entry.figures[id].Set;
      add(4, `${dist}: Set ÷ bitmap32, ${id}`, ok(m) && ok(s) ? s.ns / m.ns : undefined, 'shown', ok(m) && ok(s) ? null : false);
    }
    const m = mod('deserialize.portable');
    const lib = entry.floor['deserialize.portable.library'];
    const dp = ok(m) && lib ? m.ns / lib.ns : undefined;
    add(5, `${dist}: deserialize(buf, true) with validation ÷ library's decode alone (C++)`, dp, '≤ 1.50', dp !== undefined && dp <= 1.5);
    if (results.codec && lib && entry.floor['deserialize.portable']) {
      add(5, `${dist}: validation + decode ÷ decode alone, both in C++ (the codec's own cost)`, entry.floor['deserialize.portable'].ns / lib.ns, 'shown', null);
    }
    for (const id of ['deserialize.portable', 'deserialize.native']) {
      const r = floorRatio(id);
      add(7, `${dist}: ${id} ÷ C++ floor${results.codec ? ' (same validating codec)' : ' (library decode, no validation)'}`, r, '≤ 1.10', r !== undefined && r <= 1.1);
    }
    const sp = floorRatio('serialize.portable');
    add(5, `${dist}: serialize(true) ÷ C++ floor`, sp, 'shown', sp === undefined ? false : null);
    for (const op of ops.filter((o) => o.algebra)) {
      const mm = mod(op.id);
      const bitsetOnly = dist === 'dense';
      const best = bestPeer(entry, op, bitsetOnly ? BITSETS : undefined);
      const r = ok(mm) && best ? best.ns / mm.ns : undefined;
      if (bitsetOnly) add(7, `${dist}: best bitset peer ÷ bitmap32, ${op.id} (${best ? best.name : '—'})`, r, 'shown (> 1 = faster)', r === undefined ? false : null);
      else add(7, `${dist}: best peer ÷ bitmap32, ${op.id} (${best ? best.name : '—'})`, r, '≥ 10', r !== undefined && r >= 10);
    }
    for (const op of ops.filter((o) => o.algebra)) {
      const ro = entry.figures[op.id] && entry.figures[op.id][RUN_OPTIMIZED];
      const best = bestPeer(entry, op);
      if (!ok(ro) || !best) continue;
      const r = best.ns / ro.ns;
      add(7, `${dist} after runOptimize(): best peer ÷ bitmap32, ${op.id} (${best.name})`, r, '≥ 10', r >= 10);
    }
    const mem = results.memory[`${dist}-${n}`] || {};
    const mm = mem[MODULE] && mem[MODULE].bytesPerValue;
    const peers = Object.entries(mem).filter(([k, v]) => !isModule(k) && k !== 'floor' && v && v.bytesPerValue !== undefined);
    const bestMem = peers.reduce((b, [k, v]) => (!b || v.bytesPerValue < b.v ? { k, v: v.bytesPerValue } : b), undefined);
    const mro = mem[RUN_OPTIMIZED] && mem[RUN_OPTIMIZED].bytesPerValue;
    if (mro !== undefined && bestMem) add(7, `${dist} after runOptimize(): memory ÷ best peer (${bestMem.k})`, mro / bestMem.v, '< 1', mro / bestMem.v < 1);
    if (mm !== undefined && bestMem) {
      const r = mm / bestMem.v;
      if (dist === 'dense') add(7, `${dist}: memory ÷ best peer (${bestMem.k})`, r, '≤ 1.20', r <= 1.2);
      else add(7, `${dist}: memory ÷ best peer (${bestMem.k})`, r, '< 1', r < 1);
    } else add(7, `${dist}: memory per value`, undefined, 'measured', false);
    const has = entry.figures.has || {};
    if (ok(has[MODULE]) && ok(has.Set)) {
      const r = has[MODULE].ns / has.Set.ns;
      add(dist === 'sparse' ? 7 : 3, `${dist}: has ÷ Set.prototype.has`, r, dist === 'sparse' ? '< 1' : 'shown', dist === 'sparse' ? r < 1 : null);
    } else add(3, `${dist}: has ÷ Set.prototype.has`, undefined, 'measured', false);
    const forOf = entry.figures.forOf || {};
    if (ok(forOf[MODULE]) && ok(forOf.Set)) {
      const r = forOf[MODULE].ns / forOf.Set.ns;
      add(3, `${dist}: for...of ÷ for...of over a Set`, r, '< 1', r < 1);
      const u = forOf['sorted Uint32Array'];
      if (ok(u)) add(3, `${dist}: for...of ÷ for...of over a Uint32Array`, forOf[MODULE].ns / u.ns, 'shown', null);
      const w = entry.floor.walk;
      if (w) {
        const extra = forOf[MODULE].ns - w.ns;
        add(7, `${dist}: for...of − engine's batched read (ns/value)`, extra, '≤ a few ns', extra <= 5);
      }
    } else add(3, `${dist}: for...of ÷ Set`, undefined, 'measured', false);
  }
  for (const p of results.parallel || []) {
    if (p.error) {
      add(6, `deserializeParallelAsync speedup (pool ${p.pool})`, undefined, '≥ 0.6 × min(cores, pool)', false, p.error);
      continue;
    }
    add(6, `deserializeParallelAsync of ${p.images} × ${p.valuesPerImage.toLocaleString('en-US')} values: speedup, ${p.cores} cores, UV_THREADPOOL_SIZE ${p.pool}${p.poolFromEnv ? '' : ' (default)'}`, p.speedup, `≥ ${p.target.toFixed(2)}`, p.speedup >= p.target);
    add(6, `event-loop delay max during decode of ${p.long.values.toLocaleString('en-US')} values: sync ${fmt(p.long.sync.maxMs)} ms (decode ${fmt(p.long.sync.decodeMs)} ms) vs deserializeAsync ${fmt(p.long.async.maxMs)} ms (decode ${fmt(p.long.async.decodeMs)} ms)`, p.long.async.maxMs, 'shown', null);
  }
  return rows;
}

function targetTable(rows) {
  const lines = ['| issue | check | figure | target | result |', '|--:|---|--:|---|---|'];
  for (const r of rows) {
    const res = r.pass === null ? 'info' : r.pass ? 'pass' : r.value === undefined ? 'not measured' : 'MISS';
    lines.push(`| ${r.issue} | ${r.what} | ${r.value === undefined ? '—' : fmt(r.value)} | ${r.target} | ${res}${r.note ? ` (${r.note})` : ''} |`);
  }
  return lines.join('\n');
}

function parallelTable(results) {
  const lines = ['| pool | cores | images | values each | sequential ms | parallel ms | speedup | target | loop delay max, sync decode | loop delay max, deserializeAsync |', '|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|'];
  for (const p of results.parallel || []) {
    if (p.error) {
      lines.push(`| ${p.pool} | | | | | | error: ${p.error} | | | |`);
      continue;
    }
    lines.push(`| ${p.pool}${p.poolFromEnv ? '' : ' (default)'} | ${p.cores} | ${p.images} | ${p.valuesPerImage.toLocaleString('en-US')} | ${fmt(p.seqMs)} | ${fmt(p.parMs)} | ${ratio(p.speedup)} | ${ratio(p.target)} | ${fmt(p.long.sync.maxMs)} ms | ${fmt(p.long.async.maxMs)} ms |`);
  }
  return lines.join('\n');
}

function render(results, ops) {
  const out = [];
  out.push(`# bitmap32 benchmark${results.quick ? ' (quick)' : ''}\n`);
  out.push(`Machine: ${machineLine(results)}. Median of up to ${results.reps} timed batches after one warm-up batch; ${results.seconds} s in all.\n`);
  for (const n of results.sizes) {
    for (const dist of results.dists) {
      const entry = results.data[`${dist}-${n}`];
      if (!entry) continue;
      out.push(`## ${entry.title}, ${n.toLocaleString('en-US')} values\n`);
      out.push(speedTable(results, ops, entry));
      out.push('');
      if (entry.notes.length) out.push(`Cross-check failures:\n${entry.notes.map((x) => `- ${x}`).join('\n')}\n`);
    }
  }
  out.push('## Memory, bytes per value\n');
  out.push(memoryTable(results, results.sizes));
  out.push('');
  out.push('## Thread pool\n');
  out.push(parallelTable(results));
  out.push('');
  out.push('## Targets\n');
  out.push(targetTable(targets(results, ops)));
  out.push('');
  out.push(NOTES.map((x) => `- ${x}`).join('\n'));
  out.push('');
  return `${out.join('\n')}\n`;
}

function renderReadme(results, ops) {
  const n = largestSize(results);
  const out = [START, ''];
  out.push(`Produced by \`npm run bench -- --write-readme\` on ${machineLine(results)}.\n`);
  out.push(`Memory, bytes per value (resident-set growth with many instances alive; lower is better):\n`);
  out.push(memoryTable(results, [n]));
  out.push('');
  out.push(`Speed on ${n.toLocaleString('en-US')} values (lower is better; ×: how many times faster bitmap32 is than the best other JavaScript option, below 1 means slower):\n`);
  const header = ['operation', 'unit'];
  const align = ['---', '---'];
  const hasRunOptimized = (dist) => {
    const entry = results.data[`${dist}-${n}`];
    return Boolean(entry && Object.values(entry.figures).some((f) => f && ok(f[RUN_OPTIMIZED])));
  };
  for (const dist of results.dists) {
    header.push(`${dist}: bitmap32`, `${dist}: best peer`, '×');
    align.push('--:', '--:', '--:');
    if (hasRunOptimized(dist)) {
      header.push(`${dist}: bitmap32 after runOptimize()`, '×');
      align.push('--:', '--:');
    }
  }
  const lines = [`| ${header.join(' | ')} |`, `|${align.join('|')}|`];
  for (const op of ops) {
    const row = [op.title, op.unit];
    for (const dist of results.dists) {
      const entry = results.data[`${dist}-${n}`];
      const m = entry && entry.figures[op.id] && entry.figures[op.id][MODULE];
      const best = entry && bestPeer(entry, op);
      row.push(cell(op, m), best ? `${fmt(shown(op, best.ns))} (${best.name})` : '—', ok(m) && best ? ratio(best.ns / m.ns) : '—');
      if (hasRunOptimized(dist)) {
        const ro = entry.figures[op.id] && entry.figures[op.id][RUN_OPTIMIZED];
        row.push(cell(op, ro), ok(ro) && best ? ratio(best.ns / ro.ns) : '—');
      }
    }
    lines.push(`| ${row.join(' | ')} |`);
  }
  out.push(lines.join('\n'));
  out.push('');
  out.push('![bitmap32 against the best other option per operation](bench/results.svg)\n');
  out.push(NOTES.map((x) => `- ${x}`).join('\n'));
  out.push('', END);
  return out.join('\n');
}

function writeReadme(file, block) {
  let text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
  const s = text.indexOf(START);
  const e = text.indexOf(END);
  if (s >= 0 && e > s) text = text.slice(0, s) + block + text.slice(e + END.length);
  else text = `${text.replace(/\n*$/, '\n\n')}${block}\n`;
  fs.writeFileSync(file, text);
}

function escapeXml(s) {
  return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** Horizontal bars on a log scale: how many times faster (right, green) or slower (left, red) than the best peer. */
function renderSvg(results, ops) {
  const n = largestSize(results);
  const rows = [];
  for (const dist of results.dists) {
    const entry = results.data[`${dist}-${n}`];
    if (!entry) continue;
    rows.push({ heading: `${entry.title}, ${n.toLocaleString('en-US')} values` });
    for (const op of ops) {
      const m = entry.figures[op.id] && entry.figures[op.id][MODULE];
      const best = bestPeer(entry, op);
      if (!ok(m) || !best) continue;
      rows.push({ label: op.title, factor: best.ns / m.ns, peer: best.name });
    }
  }
  const rowH = 18;
  const labelW = 300;
  const barW = 520;
  const width = labelW + barW + 170;
  const height = 60 + rows.length * rowH;
  const maxLog = 3; // 1000× either way
  const center = labelW + barW / 2;
  const scale = barW / 2 / maxLog;
  const out = [];
  out.push(`<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" font-family="sans-serif" font-size="12">`);
  out.push(`<rect width="100%" height="100%" fill="#ffffff"/>`);
  out.push(`<text x="10" y="20" font-size="14" font-weight="bold">bitmap32 against the best other JavaScript option per operation (log scale)</text>`);
  for (const t of [-3, -2, -1, 0, 1, 2, 3]) {
    const x = center + t * scale;
    out.push(`<line x1="${x}" y1="36" x2="${x}" y2="${height - 8}" stroke="${t === 0 ? '#333' : '#ddd'}"/>`);
    const label = t === 0 ? 'equal' : t > 0 ? `${10 ** t}× faster` : `${10 ** -t}× slower`;
    out.push(`<text x="${x}" y="34" text-anchor="middle" fill="#555" font-size="10">${label}</text>`);
  }
  let y = 48;
  for (const r of rows) {
    if (r.heading) {
      out.push(`<text x="10" y="${y + 12}" font-weight="bold">${escapeXml(r.heading)}</text>`);
    } else {
      const lg = Math.max(-maxLog, Math.min(maxLog, Math.log10(r.factor)));
      const x = lg >= 0 ? center : center + lg * scale;
      const w = Math.max(1, Math.abs(lg) * scale);
      out.push(`<text x="${labelW - 8}" y="${y + 12}" text-anchor="end">${escapeXml(r.label)}</text>`);
      out.push(`<rect x="${x.toFixed(1)}" y="${y + 3}" width="${w.toFixed(1)}" height="${rowH - 6}" fill="${lg >= 0 ? '#2e8b57' : '#c0392b'}"/>`);
      out.push(`<text x="${labelW + barW + 8}" y="${y + 12}" fill="#333">${escapeXml(`${ratio(r.factor)} vs ${r.peer}`)}</text>`);
    }
    y += rowH;
  }
  out.push('</svg>');
  return `${out.join('\n')}\n`;
}

module.exports = { crossCheck, render, renderReadme, writeReadme, renderSvg, targets };
