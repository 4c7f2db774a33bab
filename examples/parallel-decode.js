'use strict';
// Decode many stored bitmaps at once on the thread pool, leaving the JavaScript thread free meanwhile.

const { RoaringBitmap32 } = require('bitmap32');

async function main() {
  // Pretend these came from a database or files: 32 portable images of 200,000 values each.
  const stored = [];
  for (let i = 0; i < 32; i++) {
    const bitmap = RoaringBitmap32.fromRange(i * 1000, i * 1000 + 2000000, 10);
    stored.push(bitmap.serialize(true));
  }
  const totalBytes = stored.reduce((sum, image) => sum + image.length, 0);
  console.log(`${stored.length} stored bitmaps, ${totalBytes} bytes in all`);

  // One call decodes them all, spread over the thread pool (its size is UV_THREADPOOL_SIZE, 4 by default); the
  // JavaScript thread stays free to serve other work until the Promise settles.
  const started = process.hrtime.bigint();
  const bitmaps = await RoaringBitmap32.deserializeParallelAsync(stored, true);
  const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
  console.log(`decoded ${bitmaps.length} bitmaps in parallel in ${elapsed.toFixed(1)} ms`);

  // Use them: values present in every one of the bitmaps.
  const common = bitmaps[0].clone();
  for (const bitmap of bitmaps.slice(1)) common.andInPlace(bitmap);
  console.log(`values common to all ${bitmaps.length}: ${common.size}, from ${common.minimum()} to ${common.maximum()}`);

  // The callback form, and the same decode one image at a time for comparison.
  await new Promise((resolve, reject) => {
    RoaringBitmap32.deserializeAsync(stored[0], true, (error, bitmap) => {
      if (error) return reject(error);
      console.log(`deserializeAsync with a callback: ${bitmap.size} values`);
      resolve();
    });
  });
  const oneByOne = stored.map((image) => RoaringBitmap32.deserialize(image, true));
  if (!oneByOne.every((bitmap, i) => bitmap.isEqual(bitmaps[i]))) throw new Error('parallel and serial decodes differ');
  console.log('the synchronous decode gives the same bitmaps');

  // A malformed element fails the whole job with its message.
  const broken = Buffer.from(stored[1]);
  broken.writeUInt32LE(0xffffffff, 0);
  await RoaringBitmap32.deserializeParallelAsync([stored[0], broken], true).catch((error) => {
    console.log(`one malformed element fails the job: ${error.message}`);
  });
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
