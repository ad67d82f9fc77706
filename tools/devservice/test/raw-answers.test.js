'use strict';

// The /__test/raw-next hook: answers that are exactly the text queued.

const { describe, test, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const { serverForSuite, request, REQUEST_LIMIT_MS } = require('./helpers');

describe('raw answers', { timeout: 30000 }, () => {
  let server;
  let api;
  const call = (method, urlPath, opts) => request(api, method, urlPath, opts);
  const rawText = async (method, urlPath) => {
    const res = await fetch(api + urlPath, { method, signal: AbortSignal.timeout(REQUEST_LIMIT_MS) });
    return { status: res.status, type: res.headers.get('content-type'), text: await res.text() };
  };

  serverForSuite(async (started) => {
    server = started.server;
    api = server.info.api;
  });
  beforeEach(async () => {
    assert.equal((await call('DELETE', '/__test/raw-next')).status, 200);
    await call('DELETE', '/__test/requests');
  });

  test('the next request to the path gets the text as given, once, and is still recorded', async () => {
    await call('POST', '/__test/raw-next', { body: { path: '/health', status: 200, text: '{"cut": ' } });
    await call('POST', '/__test/raw-next', { body: { path: '/health', status: 503, text: '' } });

    assert.deepEqual(await rawText('GET', '/health'), {
      status: 200, type: 'application/json; charset=utf-8', text: '{"cut": ',
    });
    const second = await rawText('GET', '/health');
    assert.equal(second.status, 503);
    assert.equal(second.text, '');
    assert.equal((await call('GET', '/health')).body.status, 'ok');

    const recorded = (await call('GET', '/__test/requests?path=/health')).body.requests;
    assert.deepEqual(recorded.map((r) => r.status), [200, 503, 200]);
  });

  test('a method limits the match; DELETE forgets what is queued', async () => {
    await call('POST', '/__test/raw-next', { body: { path: '/health', method: 'post', status: 201, text: 'x' } });
    assert.equal((await rawText('GET', '/health')).status, 200);
    assert.deepEqual((await call('DELETE', '/__test/raw-next')).body, { cleared: 1 });
    assert.equal((await rawText('POST', '/health')).status, 405);
  });

  test('bad requests are refused', async () => {
    for (const body of [
      { path: 'health', status: 200, text: '' },
      { path: '/health', status: 199, text: '' },
      { path: '/health', status: 200, text: 5 },
      { path: '/health', method: '', status: 200, text: '' },
    ]) {
      assert.equal((await call('POST', '/__test/raw-next', { body })).status, 400, JSON.stringify(body));
    }
  });
});
