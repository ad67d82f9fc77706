'use strict';

// Collections: creating, listing with their drops, one page of a
// collection, renaming, security, deleting, and adding and removing drops.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { serverForSuite, request, newUser, asUser } = require('./helpers');

describe('collections', { timeout: 30000 }, () => {
  let server;
  let api;
  let user;
  let as;

  const seed = async (fields) => {
    const res = await request(api, 'POST', '/__test/items', { body: { user_id: user.id, ...fields } });
    assert.equal(res.status, 200, JSON.stringify(res.body));
    return res.body.items;
  };
  const link = (method, collection, drop) =>
    as(method, '/api/v4/collection_items', { body: { collection_id: collection.id, item_id: drop.slug } });

  serverForSuite(async (started) => {
    server = started.server;
    api = server.info.api;
    user = await newUser(api);
    as = asUser(api, user.access_token);
  });

  test('a collection collects drops: created, listed with items and counts, paged, and drops taken out', async () => {
    const created = await as('POST', '/api/v4/collections', { body: { name: 'Team shots' } });
    assert.equal(created.status, 200);
    const c = created.body;
    assert.equal(typeof c.id, 'string', 'the id is a text');
    assert.deepEqual(
      [c.name, c.items_count, c.items, c.onboarding, c.email, c.user_id, c.message],
      ['Team shots', 0, [], false, user.email, user.id, undefined],
    );
    assert.ok(!Number.isNaN(Date.parse(c.created_at)));
    new URL(c.share_url); // parses

    const drops = await seed({ count: 12, name: 'in.png' });
    for (const d of [...drops].reverse()) {
      const res = await link('POST', c, d);
      assert.equal(res.status, 200, JSON.stringify(res.body));
    }
    // Adding a drop that is already in is no second entry.
    assert.equal((await link('POST', c, drops[0])).body.items_count, 12);

    const list = await as('GET', '/api/v4/collections');
    const listed = list.body.find((x) => x.id === c.id);
    assert.equal(listed.items_count, 12);
    assert.deepEqual(listed.items.map((d) => d.slug), drops.slice(0, 10).map((d) => d.slug),
      'the first page only, newest added first');
    const wider = (await as('GET', '/api/v4/collections?per_page=20')).body.find((x) => x.id === c.id);
    assert.deepEqual(wider.items.map((d) => d.slug), drops.map((d) => d.slug), 'per_page widens the first page');

    const page1 = await as('GET', `/api/v4/collections/${c.id}?page=1&per_page=10`);
    assert.equal(page1.status, 200);
    assert.deepEqual(page1.body.items.map((d) => d.slug), drops.slice(10).map((d) => d.slug));
    assert.equal(page1.body.items_count, 12);

    // A drop lists the collections it is in.
    const drop = await as('GET', `/api/v4/items/${drops[3].slug}`);
    assert.deepEqual(drop.body.collections.map((x) => [x.id, x.name, typeof x.created_at, x.onboarding]), [[c.id, 'Team shots', 'string', false]]);

    const out = await link('DELETE', c, drops[3]);
    assert.equal(out.status, 200);
    assert.equal(out.body.items_count, 11);
    assert.equal((await link('DELETE', c, drops[3])).status, 404, 'not in it any more');
    assert.deepEqual((await as('GET', `/api/v4/items/${drops[3].slug}`)).body.collections, []);

    // Drops in the trash are neither listed nor counted; deleted ones leave.
    await as('DELETE', `/api/v4/items/${drops[4].slug}`);
    await as('DELETE', `/api/v4/items/${drops[5].slug}`, { body: { permanent: true } });
    const after1 = (await as('GET', `/api/v4/collections/${c.id}?page=0&per_page=100`)).body;
    assert.equal(after1.items_count, 9);
    assert.ok(!after1.items.some((d) => [drops[4].slug, drops[5].slug].includes(d.slug)));
  });

  test('rename, security, delete; drops outlive their collection', async () => {
    const c = (await as('POST', '/api/v4/collections', { body: { name: 'Old' } })).body;
    const [d] = await seed({ name: 'kept.png' });
    await link('POST', c, d);

    const renamed = await as('PUT', `/api/v4/collections/${c.id}`, { body: { name: 'New' } });
    assert.equal(renamed.body.name, 'New');
    const secured = await as('PUT', `/api/v4/collections/${c.id}`, { body: { sharing: 'pw', password: 'pw1', expires_after_views: '5', expires: 'vi' } });
    assert.equal(secured.status, 200);
    const form = await as('GET', `/api/v4/items/${c.id}/forms?t=security`);
    assert.equal(form.status, 200, 'the security form of a collection is asked for under items');
    assert.equal(form.body.current_option, 'pw');
    assert.deepEqual([secured.body.security.sharing, secured.body.security.expires_after_views, secured.body.id], ['pw', 5, c.id]);
    assert.equal((await as('PUT', `/api/v4/collections/${c.id}`, { body: {} })).status, 400);

    const gone = await as('DELETE', `/api/v4/collections/${c.id}`);
    assert.equal(gone.status, 200);
    assert.ok(!(await as('GET', '/api/v4/collections')).body.some((x) => x.id === c.id));
    const drop = await as('GET', `/api/v4/items/${d.slug}`);
    assert.equal(drop.status, 200);
    assert.deepEqual(drop.body.collections, []);
  });

  test('refusals: blank names, unknown or foreign ids, missing fields', async () => {
    for (const body of [{}, { name: '' }, { name: '   ' }, { name: 5 }]) {
      const res = await as('POST', '/api/v4/collections', { body });
      assert.equal(res.status, 422, JSON.stringify(body));
      assert.ok(Array.isArray(res.body.errors) && typeof res.body.errors[0] === 'string');
    }
    const mine = (await as('POST', '/api/v4/collections', { body: { name: 'Mine' } })).body;
    const [d] = await seed({ name: 'x.png' });
    const other = asUser(api, (await newUser(api)).access_token);
    for (const [method, path] of [['GET', `/api/v4/collections/${mine.id}`], ['PUT', `/api/v4/collections/${mine.id}`],
      ['DELETE', `/api/v4/collections/${mine.id}`]]) {
      const body = method === 'PUT' ? { name: 'x' } : undefined;
      assert.equal((await other(method, path, { body })).status, 404, `${method} by another user`);
      assert.equal((await as(method, '/api/v4/collections/nope', { body })).status, 404, `${method} unknown`);
    }
    const cases = [
      [{ collection_id: mine.id }, 400],
      [{ collection_id: '', item_id: d.slug }, 400],
      [{ collection_id: 'nope', item_id: d.slug }, 404],
      [{ collection_id: mine.id, item_id: 'nope' }, 404],
    ];
    for (const [body, status] of cases) {
      assert.equal((await as('POST', '/api/v4/collection_items', { body })).status, status, JSON.stringify(body));
    }
    assert.equal((await other('POST', '/api/v4/collection_items', { body: { collection_id: mine.id, item_id: d.slug } })).status, 404);
    assert.equal((await request(api, 'GET', '/api/v4/collections')).status, 401);

    await request(api, 'POST', '/__test/fail-next', { body: { path: '/api/v4/collection_items', status: 500 } });
    assert.equal((await link('POST', mine, d)).status, 500);
    assert.equal((await link('POST', mine, d)).status, 200);
  });
});
