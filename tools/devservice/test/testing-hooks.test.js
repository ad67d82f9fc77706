'use strict';

// The /__test/ hooks: fault injection and raw store access.

const { describe, test, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { serverForSuite, request, newUser, asUser, postForm, bytesOf } = require('./helpers');

describe('test hooks', { timeout: 30000 }, () => {
  let server;
  let api;
  let state;
  const call = (method, urlPath, opts) => request(api, method, urlPath, opts);

  serverForSuite(async (started) => {
    ({ server, state } = started);
    api = server.info.api;
  });
  beforeEach(async () => {
    assert.equal((await call('DELETE', '/__test/faults')).status, 200);
  });

  test('fail-next answers the next request to that path once, in the order queued', async () => {
    await call('POST', '/__test/fail-next', { body: { path: '/health', status: 500 } });
    await call('POST', '/__test/fail-next', {
      body: { path: '/health', status: 503, body: { error: 'maintenance' }, headers: { 'Retry-After': '7' } },
    });

    const first = await call('GET', '/health');
    assert.equal(first.status, 500);
    assert.deepEqual(first.body, { error: 'injected failure' });

    const second = await call('GET', '/health');
    assert.equal(second.status, 503);
    assert.deepEqual(second.body, { error: 'maintenance' });
    assert.equal(second.headers.get('retry-after'), '7');

    assert.equal((await call('GET', '/health')).status, 200);
  });

  test('a fault waits for its own path and method', async () => {
    await call('POST', '/__test/fail-next', { body: { path: '/api/v4/nowhere', method: 'post', status: 502 } });

    // Other paths, and the same path under another method, pass untouched.
    assert.equal((await call('GET', '/health')).status, 200);
    assert.equal((await call('GET', '/api/v4/nowhere')).status, 404);
    assert.equal((await call('GET', '/__test/faults')).body.faults.length, 1);

    // Applies before routing, so paths with no route yet can fail too.
    assert.equal((await call('POST', '/api/v4/nowhere', { body: { a: 1 } })).status, 502);
    assert.equal((await call('POST', '/api/v4/nowhere', { body: { a: 1 } })).status, 404);
  });

  test('hold-next answers the next request to that path as usual, that much later, once', async () => {
    assert.equal((await call('POST', '/__test/hold-next', { body: { path: '/health', ms: -1 } })).status, 400);
    await call('POST', '/__test/hold-next', { body: { path: '/health', ms: 700 } });
    const started = Date.now();
    assert.equal((await call('GET', '/health')).status, 200);
    assert.ok(Date.now() - started >= 700, 'the held request was answered before its time');
    // Used once: nothing is left to hold the next one.
    assert.deepEqual((await call('GET', '/__test/faults')).body, { faults: [] });
  });

  test('drop-next closes the connection without an answer, once', async () => {
    await call('POST', '/__test/drop-next', { body: { path: '/health' } });
    await assert.rejects(call('GET', '/health'), (err) => {
      assert.equal(err.name, 'TypeError'); // fetch failed: no response at all
      return true;
    });
    assert.equal((await call('GET', '/health')).status, 200);
    assert.match(server.stderr(), /api GET \/health dropped/);
  });

  test('refuses malformed faults and queues nothing', async () => {
    const cases = [
      ['not an object', [{ path: '/x', status: 500 }]],
      ['no path', { status: 500 }],
      ['relative path', { path: 'health', status: 500 }],
      ['path with query', { path: '/health?x=1', status: 500 }],
      ['status missing', { path: '/health' }],
      ['status as text', { path: '/health', status: '500' }],
      ['status too low', { path: '/health', status: 199 }],
      ['status too high', { path: '/health', status: 600 }],
      ['status fractional', { path: '/health', status: 500.5 }],
      ['bad method', { path: '/health', status: 500, method: 'GET /' }],
      ['header not a string', { path: '/health', status: 500, headers: { 'Retry-After': 3 } }],
    ];
    for (const [name, body] of cases) {
      const res = await call('POST', '/__test/fail-next', { body });
      assert.equal(res.status, 400, name);
      assert.equal(typeof res.body.error, 'string', name);
    }
    assert.equal((await call('POST', '/__test/drop-next', { body: { path: 'x' } })).status, 400);
    assert.deepEqual((await call('GET', '/__test/faults')).body, { faults: [] });
  });

  test('DELETE /__test/faults forgets pending faults', async () => {
    await call('POST', '/__test/fail-next', { body: { path: '/health', status: 500 } });
    await call('POST', '/__test/drop-next', { body: { path: '/health' } });
    assert.deepEqual((await call('DELETE', '/__test/faults')).body, { cleared: 2 });
    assert.equal((await call('GET', '/health')).status, 200);
  });

  test('s3-empty-answer stores the next form upload but answers it with no key or ETag, once', async () => {
    assert.equal((await call('POST', '/__test/s3-empty-answer', { body: { status: 404 } })).status, 400);
    const user = await newUser(api);
    const as = asUser(api, user.access_token);
    const create = (name) => as('POST', '/api/v4/items', {
      body: { action_type: 'fu', content_type: 'application/octet-stream', name, file_size: 2048 },
    });
    assert.equal((await call('POST', '/__test/s3-empty-answer', { body: { status: 201 } })).status, 200);
    assert.deepEqual((await call('GET', '/__test/faults')).body.faults, [{ kind: 's3-empty-answer', status: 201 }]);

    const first = (await create('empty.bin')).body;
    const emptied = await postForm(first, bytesOf(2048, 3), 'empty.bin');
    assert.equal(emptied.status, 201);
    assert.equal(emptied.text, '');
    const stored = await call('GET', `/__test/objects/${first.s3.key.split('/').map(encodeURIComponent).join('/')}`);
    assert.equal(stored.status, 200, 'the file is stored all the same');

    const second = (await create('usual.bin')).body;
    const usual = await postForm(second, bytesOf(2048, 4), 'usual.bin');
    assert.equal(usual.status, 201);
    assert.match(usual.text, /<Key>[^<]+<\/Key>/);
    assert.match(usual.text, /<ETag>[^<]+<\/ETag>/);
    assert.deepEqual((await call('GET', '/__test/faults')).body, { faults: [] });
  });

  test('cache-control replaces no-store on API answers until the faults are forgotten', async () => {
    assert.equal((await call('PUT', '/__test/cache-control', { body: { value: 'a\r\nb' } })).status, 400);
    assert.equal((await call('GET', '/health')).headers.get('cache-control'), 'no-store');
    const value = 'max-age=0, private, must-revalidate';
    assert.equal((await call('PUT', '/__test/cache-control', { body: { value } })).status, 200);
    assert.equal((await call('GET', '/health')).headers.get('cache-control'), value);
    assert.equal((await call('GET', '/api/v4/account')).headers.get('cache-control'), value, 'errors too');
    await call('DELETE', '/__test/faults');
    assert.equal((await call('GET', '/health')).headers.get('cache-control'), 'no-store');
  });

  test('store hooks write documents under <state>/data', async () => {
    const doc = { items: [{ id: 'a1', title: 'Skärmbild' }] };
    assert.equal((await call('GET', '/__test/store/items')).status, 404);
    assert.equal((await call('PUT', '/__test/store/items', { body: doc })).status, 200);
    assert.deepEqual((await call('GET', '/__test/store/items')).body, { name: 'items', value: doc });
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(state, 'data', 'items.json'), 'utf8')), doc);

    assert.equal((await call('DELETE', '/__test/store/items')).status, 204);
    assert.equal((await call('GET', '/__test/store/items')).status, 404);
    assert.equal(fs.existsSync(path.join(state, 'data', 'items.json')), false);

    for (const name of ['..%2Fescape', '.hidden', 'x.tmp']) {
      assert.equal((await call('PUT', `/__test/store/${name}`, { body: {} })).status, 400, name);
    }
    assert.equal((await call('PUT', '/__test/store/empty')).status, 400, 'no body');
    assert.equal(fs.existsSync(path.join(state, 'escape.json')), false);
  });
});
