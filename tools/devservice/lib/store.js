'use strict';

// A small JSON document store: one file per document, <dir>/<name>.json.
//
// Documents are cached in memory after the first read; every write goes to a
// temporary file in the same folder, is flushed to disk, then renamed over the
// old file, so a crash never leaves a half-written document behind. Only this
// process writes to the folder.

const fs = require('fs');
const path = require('path');

const NAME_RE = /^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$/;
const TMP_SUFFIX = '.tmp';

function clone(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

class Store {
  constructor(dir) {
    this.dir = path.resolve(dir);
    this.cache = new Map();
    this.tmpCounter = 0;
    fs.mkdirSync(this.dir, { recursive: true });
    // Leftovers of a write that was cut short; the old document is intact.
    for (const entry of fs.readdirSync(this.dir)) {
      if (entry.endsWith(TMP_SUFFIX)) fs.rmSync(path.join(this.dir, entry), { force: true });
    }
  }

  fileOf(name) {
    if (typeof name !== 'string' || !NAME_RE.test(name) || name.endsWith(TMP_SUFFIX)) {
      throw new Error(`invalid document name: ${JSON.stringify(name)}`);
    }
    return path.join(this.dir, `${name}.json`);
  }

  static isValidName(name) {
    return typeof name === 'string' && NAME_RE.test(name) && !name.endsWith(TMP_SUFFIX);
  }

  has(name) {
    return this.get(name) !== undefined;
  }

  // Returns a copy of the document, or `fallback` when there is none.
  get(name, fallback) {
    const file = this.fileOf(name);
    if (!this.cache.has(name)) {
      let text;
      try {
        text = fs.readFileSync(file, 'utf8');
      } catch (err) {
        if (err.code === 'ENOENT') return clone(fallback);
        throw err;
      }
      try {
        this.cache.set(name, JSON.parse(text));
      } catch (err) {
        throw new Error(`corrupt document ${file}: ${err.message}`);
      }
    }
    return clone(this.cache.get(name));
  }

  set(name, value) {
    if (value === undefined) throw new Error('cannot store undefined');
    const file = this.fileOf(name);
    const text = JSON.stringify(value, null, 2) + '\n';
    const tmp = `${file}.${process.pid}.${++this.tmpCounter}${TMP_SUFFIX}`;
    const fd = fs.openSync(tmp, 'w', 0o644);
    try {
      fs.writeSync(fd, text);
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
    try {
      fs.renameSync(tmp, file);
    } catch (err) {
      fs.rmSync(tmp, { force: true });
      throw err;
    }
    this.cache.set(name, JSON.parse(text));
    return clone(value);
  }

  // Read-modify-write: fn gets a copy of the current document (or fallback)
  // and returns the new one. Synchronous, so no other request can interleave.
  update(name, fn, fallback) {
    const next = fn(this.get(name, fallback));
    return this.set(name, next);
  }

  delete(name) {
    const file = this.fileOf(name);
    this.cache.delete(name);
    try {
      fs.unlinkSync(file);
      return true;
    } catch (err) {
      if (err.code === 'ENOENT') return false;
      throw err;
    }
  }

  list() {
    return fs
      .readdirSync(this.dir)
      .filter((entry) => entry.endsWith('.json'))
      .map((entry) => entry.slice(0, -'.json'.length))
      .filter((name) => Store.isValidName(name))
      .sort();
  }
}

module.exports = { Store };
