'use strict';

// lib/store.js: JSON documents on disk, written atomically.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Store } = require('../lib/store');
const { tempDir } = require('./helpers');

test('documents round-trip through disk and survive a new instance', (t) => {
  const dir = path.join(tempDir(t), 'data');
  const store = new Store(dir);
  assert.equal(store.get('account'), undefined);
  assert.deepEqual(store.get('account', { items: [] }), { items: [] });

  store.set('account', { name: 'Dev', n: 1 });
  store.update('account', (doc) => ({ ...doc, n: doc.n + 1 }));
  store.set('counters', [1, 2, 3]);

  const reopened = new Store(dir);
  assert.deepEqual(reopened.get('account'), { name: 'Dev', n: 2 });
  assert.deepEqual(reopened.list(), ['account', 'counters']);
  assert.equal(reopened.delete('counters'), true);
  assert.equal(reopened.delete('counters'), false);
  assert.deepEqual(new Store(dir).list(), ['account']);
});

test('callers get copies, not the cached document', (t) => {
  const store = new Store(tempDir(t));
  const original = { list: [1] };
  store.set('doc', original);
  original.list.push(2);
  store.get('doc').list.push(3);
  assert.deepEqual(store.get('doc'), { list: [1] });
});

test('writes go through a temporary file and leave none behind', (t) => {
  const dir = tempDir(t);
  const store = new Store(dir);
  store.set('doc', { v: 1 });

  // Make the final rename fail: the old document must stay whole.
  const renameSync = fs.renameSync;
  let renamedFrom;
  fs.renameSync = (from) => {
    renamedFrom = from;
    throw Object.assign(new Error('disk full'), { code: 'ENOSPC' });
  };
  try {
    assert.throws(() => store.set('doc', { v: 2 }), /disk full/);
  } finally {
    fs.renameSync = renameSync;
  }
  assert.match(path.basename(renamedFrom), /^doc\.json\..+\.tmp$/);
  assert.deepEqual(fs.readdirSync(dir), ['doc.json']);
  assert.deepEqual(new Store(dir).get('doc'), { v: 1 });
});

test('leftover temporary files are removed when the store opens', (t) => {
  const dir = tempDir(t);
  fs.writeFileSync(path.join(dir, 'doc.json'), '{"v":1}');
  fs.writeFileSync(path.join(dir, 'doc.json.123.1.tmp'), '{"v":');
  const store = new Store(dir);
  assert.deepEqual(fs.readdirSync(dir), ['doc.json']);
  assert.deepEqual(store.get('doc'), { v: 1 });
});

test('a corrupt document is reported with its file name', (t) => {
  const dir = tempDir(t);
  fs.writeFileSync(path.join(dir, 'broken.json'), '{"v":');
  assert.throws(() => new Store(dir).get('broken'), /corrupt document .*broken\.json/);
});

test('names that could leave the folder or clash are refused', (t) => {
  const store = new Store(tempDir(t));
  for (const name of ['', '../x', 'a/b', '.hidden', 'x.tmp', 'a b', 'x'.repeat(129), 42]) {
    assert.throws(() => store.set(name, {}), /invalid document name/, String(name));
  }
  assert.throws(() => store.set('ok', undefined), /undefined/);
});
