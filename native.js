'use strict';
// Loads the compiled addon, turning the ways that can fail into one clear line each.

const path = require('node:path');

const addonPath = path.join(__dirname, 'build', 'Release', 'bitmap32.node');

function loadAddon() {
  try {
    return require(addonPath);
  } catch (error) {
    if (error && error.code === 'MODULE_NOT_FOUND' && String(error.message).includes(addonPath)) {
      throw new Error('bitmap32: the native addon is not built; run `npm run build` in the package folder');
    }
    throw error;
  }
}

module.exports = loadAddon();
