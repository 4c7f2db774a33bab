'use strict';
// Loads the compiled addon. Each way loading can fail becomes one Error whose message says what is wrong and how to
// fix it in one line; the loader's own error stays reachable as `cause`.

const path = require('node:path');

const packageDir = __dirname;
const addonPath = path.join(packageDir, 'build', 'Release', 'bitmap32.node');

const rebuildCommand = `npm run build -- --rebuild (in ${packageDir})`;

function loadFailure(message, code, cause) {
  const error = new Error(`bitmap32: ${message}`, { cause });
  error.code = code;
  return error;
}

/** Turns an error of the addon loader into the one-line explanation a user needs, or returns undefined. */
function explainLoadError(error, file) {
  const text = String(error && error.message);
  const code = error && error.code;
  if (code === 'MODULE_NOT_FOUND' && text.includes(file)) {
    return loadFailure(
      `the native addon is not built (${path.relative(packageDir, file)} is missing); run: npm run build (in ${packageDir})`,
      'BITMAP32_ADDON_NOT_BUILT',
      error,
    );
  }
  if (text.includes('NODE_MODULE_VERSION')) {
    const versions = text.match(/NODE_MODULE_VERSION\s+(\d+)\.\s+This\s+version\s+of\s+Node\.js\s+requires\s+NODE_MODULE_VERSION\s+(\d+)/);
    const detail = versions ? ` (built for NODE_MODULE_VERSION ${versions[1]}, Node.js ${process.version} needs ${versions[2]})` : '';
    return loadFailure(
      `the native addon was built for another Node.js version${detail}; rebuild it: ${rebuildCommand}`,
      'BITMAP32_ADDON_ABI_MISMATCH',
      error,
    );
  }
  const missingLibrary = text.match(/(libroaring[^\s:]*): cannot open shared object file/);
  if (missingLibrary) {
    // Debian's package libroaring0 holds libroaring.so.0 (CRoaring 0.2.66) only; a build against any other CRoaring
    // (a prefix that moved or went) is mended by a rebuild against one that is installed, not by that package.
    const fix = missingLibrary[1] === 'libroaring.so.0'
      ? 'install it: sudo apt-get install libroaring0'
      : `rebuild the addon against an installed CRoaring (BITMAP32_CROARING_PREFIX names its prefix): ${rebuildCommand}`;
    return loadFailure(`the CRoaring library ${missingLibrary[1]} is missing at run time; ${fix}`, 'BITMAP32_CROARING_MISSING', error);
  }
  return undefined;
}

function loadAddon(file = addonPath) {
  try {
    return require(file);
  } catch (error) {
    throw explainLoadError(error, file) || error;
  }
}

module.exports = loadAddon();
