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

  test('bytes go out with their own type, or cut after the bytes asked for', async () => {
    const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x00, 0xff, 0x10, 0x20]);
    await call('POST', '/__test/raw-next', {
      body: { path: '/thumbnails/x', status: 404, base64: bytes.toString('base64'), content_type: 'image/png' },
    });
    await call('POST', '/__test/raw-next', {
      body: { path: '/thumbnails/x', status: 200, base64: bytes.toString('base64'), cut_after: 3, delay_ms: 300 },
    });
    const whole = await fetch(`${api}/thumbnails/x`, { signal: AbortSignal.timeout(REQUEST_LIMIT_MS) });
    assert.equal(whole.status, 404);
    assert.equal(whole.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await whole.arrayBuffer()), bytes);

    const asked = Date.now();
    const cut = await fetch(`${api}/thumbnails/x`, { signal: AbortSignal.timeout(REQUEST_LIMIT_MS) });
    assert.ok(Date.now() - asked >= 290);
    assert.equal(cut.status, 200);
    assert.equal(cut.headers.get('content-length'), String(bytes.length));
    await assert.rejects(cut.arrayBuffer());
    // A client that asks again (as one does after a dropped connection) meets
    // the same cut until the queue is cleared.
    const again = await fetch(`${api}/thumbnails/x`, { signal: AbortSignal.timeout(REQUEST_LIMIT_MS) });
    await assert.rejects(again.arrayBuffer());
    assert.deepEqual((await call('DELETE', '/__test/raw-next')).body, { cleared: 1 });
  });

  test('bad requests are refused', async () => {
    for (const body of [
      { path: 'health', status: 200, text: '' },
      { path: '/health', status: 199, text: '' },
      { path: '/health', status: 200, text: 5 },
      { path: '/health', method: '', status: 200, text: '' },
      { path: '/health', status: 200 },
      { path: '/health', status: 200, text: '', base64: '' },
      { path: '/health', status: 200, text: '', content_type: '' },
      { path: '/health', status: 200, text: '', cut_after: -1 },
      { path: '/health', status: 200, text: '', delay_ms: 60001 },
    ]) {
      assert.equal((await call('POST', '/__test/raw-next', { body })).status, 400, JSON.stringify(body));
    }
  });
});
