'use strict';
// Which rows match several filters? Keep one bitmap of row ids per column value (an index), then answer a query by
// combining bitmaps instead of scanning the rows.
//
//   WHERE country = 'DE' AND plan IN ('pro', 'team') AND active

const { RoaringBitmap32 } = require('bitmap32');

// A table of 200,000 rows, made up from a fixed seed so every run prints the same answer.
const rowCount = 200000;
const countries = ['DE', 'FR', 'NL', 'US', 'JP'];
const plans = ['free', 'pro', 'team', 'enterprise'];
let seed = 42;
function random(n) {
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  return (seed >>> 8) % n;
}
const rows = [];
for (let id = 0; id < rowCount; id++) {
  rows.push({ id, country: countries[random(countries.length)], plan: plans[random(plans.length)], active: random(3) !== 0 });
}

// The indexes: column -> value -> bitmap of the ids of the rows holding that value.
function indexBy(column) {
  const index = new Map();
  for (const row of rows) {
    let ids = index.get(row[column]);
    if (!ids) index.set(row[column], (ids = new RoaringBitmap32()));
    ids.add(row.id);
  }
  for (const ids of index.values()) ids.runOptimize();
  return index;
}
const byCountry = indexBy('country');
const byPlan = indexBy('plan');
const byActive = indexBy('active');

// The query: an IN list is a union, AND is an intersection.
const proOrTeam = RoaringBitmap32.orMany(byPlan.get('pro'), byPlan.get('team'));
const matching = RoaringBitmap32.and(byCountry.get('DE'), proOrTeam).andInPlace(byActive.get(true));

console.log(`rows: ${rowCount}`);
console.log(`country = 'DE': ${byCountry.get('DE').size} rows`);
console.log(`plan IN ('pro', 'team'): ${proOrTeam.size} rows`);
console.log(`matching all three filters: ${matching.size} rows`);
console.log(`first ids: ${matching.contentToString(40)}`);

// Counting alone needs no result bitmap at all.
console.log(`German rows not on a paid plan: ${byCountry.get('DE').andNotCardinality(proOrTeam)}`);

// The same answer by scanning every row, to show the bitmaps agree.
const scanned = rows.filter((row) => row.country === 'DE' && (row.plan === 'pro' || row.plan === 'team') && row.active);
if (scanned.length !== matching.size || !scanned.every((row, i) => row.id === matching.select(i))) {
  throw new Error('the bitmap answer differs from the scan');
}
console.log('a full scan of the rows gives the same ids');
