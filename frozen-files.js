'use strict';
// RoaringBitmap32.openFile and RoaringBitmap64.openFile: a file of portable images (32-bit, or 64-bit), one after the
// other, mapped read-only and read through frozen views. Opening reads the images' headers only; view(i) makes a
// frozen bitmap over image i, whose containers are checked at its first read. The mapping is released once the file
// object and all its views are collected, or at once by close(), after which the views throw.

function installFrozenFiles(bitmap32) {
  const mapFile = bitmap32[Symbol.for('bitmap32.mapFile')];
  const fileView = bitmap32[Symbol.for('bitmap32.fileView')];
  // Makes the views of a range of images in one native call, up to a batch of them.
  const fileViews = bitmap32[Symbol.for('bitmap32.fileViews')];
  const fileClose = bitmap32[Symbol.for('bitmap32.fileClose')];

  /** The file class of one bitmap class: RoaringBitmap32File or RoaringBitmap64File, and its openFile. */
  function defineFiles(Bitmap, wide) {
    const className = `${Bitmap.name}File`;

    class BitmapFile {
      #handle;
      #closed = false;

      constructor(handle) {
        if (handle === null || typeof handle !== 'object') {
          throw new TypeError(`${className}: use ${Bitmap.name}.openFile(path)`);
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

      /** A new frozen bitmap over image index (0 to length - 1). */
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

    Object.defineProperty(BitmapFile, 'name', { value: className });
    Object.defineProperty(BitmapFile.prototype, Symbol.toStringTag, { value: className, configurable: true });

    Object.defineProperty(Bitmap, 'openFile', {
      value: function openFile(path) {
        if (path instanceof URL) path = require('node:url').fileURLToPath(path);
        if (typeof path !== 'string') {
          throw new TypeError(`${Bitmap.name}.openFile: path must be a string or a file URL, without NUL characters`);
        }
        return new BitmapFile(mapFile(path, wide));
      },
      writable: true,
      enumerable: !wide,
      configurable: true,
    });
    Object.defineProperty(bitmap32, className, {
      value: BitmapFile,
      writable: true,
      enumerable: false,
      configurable: true,
    });
  }

  defineFiles(bitmap32.RoaringBitmap32, false);
  defineFiles(bitmap32.RoaringBitmap64, true);
}

module.exports = { installFrozenFiles };
