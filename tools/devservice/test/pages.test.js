'use strict';

// The public links in drop answers: share pages, content, thumbnails and
// collection pages. Persistence of everything over a restart.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { serverForSuite, startServer, request, tempDir, newUser, asUser, postForm, bytesOf } = require('./helpers');

describe('public links', { timeout: 30000 }, () => {
  let server;
  let api;
  let state;
  let user;
  let as;

  const seed = async (fields) => {
    const res = await request(api, 'POST', '/__test/items', { body: { user_id: user.id, ...fields } });
    assert.equal(res.status, 200, JSON.stringify(res.body));
    return res.body.items[0];
  };
  const open = (address) => request(api, 'GET', new URL(address).pathname + new URL(address).search);

  serverForSuite(async (started) => {
    ({ server, state } = started);
    api = server.info.api;
    user = await newUser(api);
    as = asUser(api, user.access_token);
  });

  test('share page: counts views, shows the content, keeps to password, people and expiry', async () => {
    const d = await seed({ name: 'a <b>.png', content_type: 'image/png', content: 'png bytes' });
    const page = await open(d.share_url);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /text\/html/);
    assert.match(page.body, /a &lt;b&gt;\.png/);
    assert.match(page.body, /<img src="\/content\//);
    assert.equal((await open(d.embed_url)).status, 200);
    assert.equal((await as('GET', `/api/v4/items/${d.slug}`)).body.view_counter, 2);

    await as('PUT', `/api/v4/items/${d.slug}`, { body: { sharing: 'pw', password: 'open sesame' } });
    assert.equal((await open(d.share_url)).status, 401);
    assert.equal((await open(`${d.share_url}?password=${encodeURIComponent('open sesame')}`)).status, 200);

    await as('PUT', `/api/v4/items/${d.slug}`, { body: { sharing: 'su', specific_users: ['x@example.test'] } });
    assert.equal((await open(d.share_url)).status, 403);

    await as('PUT', `/api/v4/items/${d.slug}`, { body: { sharing: 'un', expires_after_views: 4, expires: 'vi' } });
    assert.equal((await open(d.share_url)).status, 200, 'the 4th view');
    assert.equal((await open(d.share_url)).status, 410, 'views used up');
    await as('PUT', `/api/v4/items/${d.slug}`, { body: { sharing: 'un', expires: 'ne' } });
    assert.equal((await open(d.share_url)).status, 200);
    await as('PUT', `/api/v4/items/${d.slug}`, { body: { sharing: 'un', expires_at: new Date(Date.now() - 1000).toISOString(), expires: 'ti' } });
    assert.equal((await open(d.share_url)).status, 410, 'time is up');

    await as('DELETE', `/api/v4/items/${d.slug}`);
    assert.equal((await open(d.share_url)).status, 404, 'trashed');
    assert.equal((await open(d.content_url)).status, 404);
    assert.equal((await request(api, 'GET', '/d/nope')).status, 404);
  });

  test('content and download links serve the file; thumbnails are the image or a placeholder', async () => {
    const img = await seed({ name: 'pic one.png', content_type: 'image/png', content_base64: Buffer.from('fake png').toString('base64') });
    const doc = await seed({ name: 'doc.pdf', content_type: 'application/pdf', content: 'pdf' });
    const pending = await seed({ name: 'later.png', uploaded: false });

    const content = await fetch(img.content_url, { signal: AbortSignal.timeout(5000) });
    assert.equal(content.status, 200);
    assert.equal(Buffer.from(await content.arrayBuffer()).toString(), 'fake png');
    const download = await fetch(img.download_url, { signal: AbortSignal.timeout(5000) });
    assert.equal(download.headers.get('content-disposition'), "attachment; filename*=UTF-8''pic%20one.png");
    const head = await fetch(img.content_url, { method: 'HEAD', signal: AbortSignal.timeout(5000) });
    assert.deepEqual([head.status, head.headers.get('content-length')], [200, '8']);
    assert.equal((await open(pending.content_url)).status, 404, 'no file yet');

    const thumb = await fetch(img.thumbnail_url, { signal: AbortSignal.timeout(5000) });
    assert.equal(Buffer.from(await thumb.arrayBuffer()).toString(), 'fake png');
    for (const d of [doc, pending]) {
      const placeholder = await fetch(d.thumbnail_url, { signal: AbortSignal.timeout(5000) });
      assert.equal(placeholder.headers.get('content-type'), 'image/png');
      const bytes = Buffer.from(await placeholder.arrayBuffer());
      assert.ok(bytes.subarray(1, 4).equals(Buffer.from('PNG')));
    }

    const c = (await as('POST', '/api/v4/collections', { body: { name: 'Shared' } })).body;
    await as('POST', '/api/v4/collection_items', { body: { collection_id: c.id, item_id: doc.slug } });
    const cpage = await open(c.share_url);
    assert.equal(cpage.status, 200);
    assert.match(cpage.body, /doc\.pdf/);
  });
});

describe('state on disk', { timeout: 30000 }, () => {
  test('drops, uploads, collections, notices and request links survive a restart', async (t) => {
    const state = tempDir(t);
    let server = await startServer(t, ['--state', state]);
    const api = server.info.api;
    const user = await newUser(api);
    const as = asUser(api, user.access_token);

    const seeded = (await request(api, 'POST', '/__test/items', { body: { user_id: user.id, count: 3, favorite: true } })).body.items;
    const bytes = bytesOf(4000, 8);
    const d = (await as('POST', '/api/v4/items', { body: { name: 'kept.bin', file_size: bytes.length, action_type: 'fu' } })).body;
    await postForm(d, bytes);
    assert.equal((await as('PUT', new URL(d.callback_url).pathname, { body: { key: d.s3.key, checksum: null } })).status, 200);
    const open = (await as('POST', '/api/v4/items', { body: { name: 'open.bin', file_size: 8 * 1024 * 1024, action_type: 'fu' } })).body;
    const c = (await as('POST', '/api/v4/collections', { body: { name: 'Keep' } })).body;
    await as('POST', '/api/v4/collection_items', { body: { collection_id: c.id, item_id: seeded[1].slug } });
    await request(api, 'POST', '/__test/notifications', { body: { user_id: user.id, body: 'still here' } });
    const link = (await as('POST', '/api/v5/request_contents', { body: { name: 'n', message: 'm', collect_logs: false, content_type: 'video' } }))
      .body.data.request_content.links.request_link;

    const before = {
      items: (await as('GET', '/api/v4/items?per_page=100')).body,
      collections: (await as('GET', '/api/v4/collections')).body,
      notices: (await as('GET', '/api/v4/client_notifications?limit=10')).body,
    };
    assert.equal((await server.stop()).code, 0);

    // Again on the same ports, so the addresses handed out still lead here.
    const port = (address) => new URL(address).port;
    server = await startServer(t, ['--state', state, '--api-port', port(api), '--s3-port', port(server.info.s3)]);
    assert.equal(server.info.api, api);
    const items = (await as('GET', '/api/v4/items?per_page=100')).body;
    assert.deepEqual(items, before.items);
    assert.equal(items.length, 5);
    assert.deepEqual((await as('GET', '/api/v4/collections')).body, before.collections);
    assert.deepEqual((await as('GET', '/api/v4/client_notifications?limit=10')).body, before.notices);
    assert.equal((await request(api, 'GET', new URL(link).pathname)).status, 200);

    const kept = items.find((x) => x.slug === d.slug);
    const served = await fetch(kept.content_url, { signal: AbortSignal.timeout(5000) });
    assert.ok(Buffer.from(await served.arrayBuffer()).equals(bytes));

    // The multipart upload opened before the restart still takes its parts.
    const parts = [];
    const big = bytesOf(8 * 1024 * 1024, 12);
    for (const [i, slice] of [big.subarray(0, 5 * 1024 * 1024), big.subarray(5 * 1024 * 1024)].entries()) {
      const res = await fetch(open.s3.put_url[i].url, { method: 'PUT', body: slice, signal: AbortSignal.timeout(5000) });
      assert.equal(res.status, 200);
      parts.push(res.headers.get('etag'));
    }
    const done = await as('PUT', new URL(open.callback_url).pathname, { body: { key: open.s3.key, checksum: null, multipart: { id: open.s3.multipart_id, parts } } });
    assert.equal(done.status, 200, JSON.stringify(done.body));
    assert.equal(done.body.file_size, big.length);
  });
});
