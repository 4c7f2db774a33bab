'use strict';

const bitmap32 = require('./native.js');

module.exports = bitmap32;
