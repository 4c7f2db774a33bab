'use strict';
// RoaringBitmap32.openFile: a file of portable images, one after the other, mapped read-only and read through
// frozen views. Opening reads the images' headers only; view(i) makes a frozen bitmap over image i, whose
// containers are checked at its first read. The mapping is released once the file object and all its views are
// collected, or at once by close(), after which the views throw.

function installFrozenFiles(bitmap32) {
  const { RoaringBitmap32 } = bitmap32;
  const mapFile = bitmap32[Symbol.for('bitmap32.mapFile')];
  const fileView = bitmap32[Symbol.for('bitmap32.fileView')];
  // Makes the views of a range of images in one native call, up to a batch of them.
  const fileViews = bitmap32[Symbol.for('bitmap32.fileViews')];
  const fileClose = bitmap32[Symbol.for('bitmap32.fileClose')];

  class RoaringBitmap32File {
    #handle;
    #closed = false;

    constructor(handle) {
      if (handle === null || typeof handle !== 'object') {
        throw new TypeError('RoaringBitmap32File: use RoaringBitmap32.openFile(path)');
      }
      this.#handle = handle;
    }

    /** The number of images in the file. */
    get length() {
      return this.#handle.length;
    }

    get closed() {
      return this.#closed;
    }

    /** A new frozen RoaringBitmap32 over image index (0 to length - 1). */
    view(index) {
      return fileView(this.#handle, index);
    }

    /** Views of every image, in file order. */
    *views() {
      const length = this.#handle.length;
      for (let start = 0; start < length; ) {
        const batch = fileViews(this.#handle, start, length);
        start += batch.length;
        yield* batch;
      }
    }

    [Symbol.iterator]() {
      return this.views();
    }

    /** Releases the file now; every view of it throws from now on. Closing twice does nothing. */
    close() {
      if (this.#closed) return;
      this.#closed = true;
      fileClose(this.#handle);
    }
  }

  Object.defineProperty(RoaringBitmap32File.prototype, Symbol.toStringTag, {
    value: 'RoaringBitmap32File',
    configurable: true,
  });

  Object.defineProperty(RoaringBitmap32, 'openFile', {
    value: function openFile(path) {
      if (path instanceof URL) path = require('node:url').fileURLToPath(path);
      if (typeof path !== 'string') {
        throw new TypeError('RoaringBitmap32.openFile: path must be a string or a file URL, without NUL characters');
      }
      return new RoaringBitmap32File(mapFile(path));
    },
    writable: true,
    enumerable: true,
    configurable: true,
  });
  Object.defineProperty(bitmap32, 'RoaringBitmap32File', {
    value: RoaringBitmap32File,
    writable: true,
    enumerable: false,
    configurable: true,
  });
}

module.exports = { installFrozenFiles };
