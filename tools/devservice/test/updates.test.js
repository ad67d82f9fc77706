'use strict';

// The update feed, the stored update files and the download page.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { serverForSuite, REQUEST_LIMIT_MS } = require('./helpers');

describe('updates', { timeout: 30000 }, () => {
  let api;
  const fetchText = async (method, urlPath, body) => {
    const res = await fetch(api + urlPath, { method, body, signal: AbortSignal.timeout(REQUEST_LIMIT_MS) });
    return { status: res.status, type: res.headers.get('content-type'), text: await res.text() };
  };

  serverForSuite(async (started) => {
    api = started.server.info.api;
  });

  test('the feed has no items until a test stores one, then answers it as stored', async () => {
    const empty = await fetchText('GET', '/api/v4/clients/mac/current-version');
    assert.equal(empty.status, 200);
    assert.match(empty.type, /rss\+xml/);
    assert.match(empty.text, /<rss/);
    assert.doesNotMatch(empty.text, /<item/);

    const feed = '<rss version="2.0"><channel><item><title>7.2</title></item></channel></rss>';
    assert.equal((await fetchText('PUT', '/__test/update-feed', feed)).status, 204);
    assert.equal((await fetchText('GET', '/api/v4/clients/mac/current-version')).text, feed);
  });

  test('a stored file comes back byte for byte; names that leave the folder are refused', async () => {
    const bytes = Buffer.from([0, 1, 2, 255, 254, 10, 13]);
    assert.equal((await fetchText('PUT', '/__test/updates/Kivra.7.zip', bytes)).status, 204);
    const res = await fetch(`${api}/updates/Kivra.7.zip`, { signal: AbortSignal.timeout(REQUEST_LIMIT_MS) });
    assert.equal(res.status, 200);
    assert.deepEqual(Buffer.from(await res.arrayBuffer()), bytes);

    assert.equal((await fetchText('GET', '/updates/missing.zip')).status, 404);
    for (const name of ['%2E%2E%2Fx', 'a%2Fb', 'a%20b']) {
      assert.equal((await fetchText('PUT', `/__test/updates/${name}`, 'x')).status, 400, name);
    }
  });

  test('the download page is a page', async () => {
    const page = await fetchText('GET', '/download/mac');
    assert.equal(page.status, 200);
    assert.match(page.type, /text\/html/);
  });
});
