'use strict';

// Drops of a user: the list and its pages, favourites, one drop, renaming,
// security, the trash and deleting for good, and the seeding hook.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { serverForSuite, request, newUser, asUser } = require('./helpers');

// The keys the client's drop decoder requires, with their JSON types.
const REQUIRED = {
  slug: 'string', created_at: 'string', updated_at: 'string', view_counter: 'number',
  remote_url: 'string', source: 'string', thumbnail_url: 'string', collections: 'object',
  favorite: 'boolean', share_url: 'string', user_id: 'number',
};
// Optional keys: absent or null, else of this type.
const OPTIONAL = {
  name: 'string', item_type: 'string', content_url: 'string', disabled_reason: 'string', onboarding: 'boolean',
  isFailedUpload: 'boolean', download_url: 'string', embed_url: 'string', security: 'object',
  checksum: 'string', has_security: 'boolean', uuid: 'string', organization: 'object',
};

function assertDropShape(d) {
  for (const [key, type] of Object.entries(REQUIRED)) {
    assert.notEqual(d[key], null, key);
    assert.equal(typeof d[key], type, key);
  }
  for (const [key, type] of Object.entries(OPTIONAL)) {
    if (d[key] !== undefined && d[key] !== null) assert.equal(typeof d[key], type, key);
  }
  assert.ok(Array.isArray(d.collections));
  assert.ok(Number.isSafeInteger(d.view_counter) && d.view_counter >= 0);
  for (const key of ['remote_url', 'share_url', 'content_url', 'thumbnail_url']) new URL(d[key]); // parses
  assert.ok(!Number.isNaN(Date.parse(d.created_at)));
}

describe('drops', { timeout: 30000 }, () => {
  let server;
  let api;
  let user;
  let as;

  const seed = async (fields, token = user.access_token) => {
    const res = await request(api, 'POST', '/__test/items', { body: { access_token: token, ...fields } });
    assert.equal(res.status, 200, JSON.stringify(res.body));
    return res.body.items;
  };

  serverForSuite(async (started) => {
    server = started.server;
    api = server.info.api;
    user = await newUser(api);
    as = asUser(api, user.access_token);
  });

  test('pages of drops newest first, favourites apart, thumbnail size passed on', async () => {
    const u = await newUser(api);
    const mine = asUser(api, u.access_token);
    const seeded = await seed({ count: 23, name: 'Shot.png' }, u.access_token);
    assert.equal(seeded[0].name, 'Shot 1.png');
    const favs = [seeded[2], seeded[7], seeded[20]];
    for (const d of favs) assert.equal((await mine('POST', `/api/v4/items/${d.slug}/favorite`)).body.favorite, true);

    const pages = [];
    for (let page = 0; page < 4; page++) {
      const res = await mine('GET', `/api/v4/items?page=${page}&per_page=10&width=128&height=128`);
      assert.equal(res.status, 200);
      assert.equal(res.headers.get('x-total-count'), '23');
      pages.push(res.body);
    }
    assert.deepEqual(pages.map((p) => p.length), [10, 10, 3, 0]);
    assert.deepEqual(pages.flat().map((d) => d.slug), seeded.map((d) => d.slug), 'every drop once, newest first');
    for (const d of pages.flat()) assertDropShape(d);
    assert.equal(new URL(pages[0][0].thumbnail_url).search, '?width=128&height=128');

    const fav = await mine('GET', '/api/v4/items?type=favorite&page=0&per_page=10&width=64&height=64');
    assert.deepEqual(fav.body.map((d) => d.slug), favs.map((d) => d.slug));
    assert.ok(fav.body.every((d) => d.favorite));
    assert.deepEqual((await mine('GET', '/api/v4/items?type=favorite&page=1&per_page=2')).body.map((d) => d.slug), [favs[2].slug]);

    // Favouriting again takes the mark off.
    assert.equal((await mine('POST', `/api/v4/items/${favs[0].slug}/favorite`)).body.favorite, false);
    assert.equal((await mine('GET', '/api/v4/items?type=favorite')).body.length, 2);

    // Another user sees none of these.
    assert.deepEqual((await as('GET', '/api/v4/items?page=0&per_page=100')).body.filter((d) => d.user_id === u.id), []);

    for (const bad of ['page=-1', 'per_page=0', 'per_page=101', 'page=x', 'type=other', 'width=0']) {
      assert.equal((await mine('GET', `/api/v4/items?${bad}`)).status, 400, bad);
    }
  });

  test('one drop: get, rename, security and its form, by slug or uuid, percent-decoded', async () => {
    const [d] = await seed({ name: 'notes.txt', slug: 'a b/c%', content_type: 'text/plain', content: 'hello' });
    const path = `/api/v4/items/${encodeURIComponent('a b/c%')}`;
    const got = await as('GET', path);
    assert.equal(got.status, 200);
    assert.equal(got.body.slug, 'a b/c%');
    assertDropShape(got.body);
    assert.equal((await as('GET', `/api/v4/items/${d.uuid}`)).body.slug, d.slug);

    const renamed = await as('PUT', path, { body: { name: 'renamed.txt', segment: 10 } });
    assert.equal(renamed.status, 200);
    assert.equal(renamed.body.name, 'renamed.txt');
    assert.equal(renamed.body.s3, undefined, 'a rename opens no upload');

    // Security as the client's window sends it: time expiry, then views,
    // then never; the answer is the drop with its security.
    const at = new Date(Date.now() + 2 * 86400000).toISOString();
    const pw = await as('PUT', path, { body: { password: 's3cret', sharing: 'pw', expires_at: at, expires: 'ti' } });
    assert.equal(pw.status, 200, JSON.stringify(pw.body));
    assert.deepEqual(pw.body.security, {
      password: 's3cret', sharing: 'pw', expires: 'ti', expires_after_views: null, expires_at: at, specific_users: [],
    });
    assert.equal(pw.body.has_security, true);
    const views = await as('PUT', path, { body: { sharing: 'su', specific_users: ['a@example.test'], notify: true, expires_after_views: 100, expires: 'vi' } });
    assert.equal(views.body.security.expires_after_views, 100);
    assert.equal(views.body.security.expires_at, at, 'an expiry key not sent keeps its value');
    assert.deepEqual(views.body.security.specific_users, ['a@example.test']);
    assert.equal(views.body.security.password, null);

    const form = await as('GET', `${path}/forms?t=security`);
    assert.equal(form.status, 200);
    assert.equal(form.body.current_option, 'su');
    assert.deepEqual(form.body.users, ['a@example.test']);
    assert.deepEqual(form.body.options.map((o) => [o.name, o.type]), [['un', 'checkbox'], ['pw', 'password'], ['su', 'email']]);

    const never = await as('PUT', path, { body: { sharing: 'un', expires_at: '', expires_after_views: '', expires: 'ne' } });
    assert.deepEqual(
      [never.body.security.expires, never.body.security.expires_at, never.body.security.expires_after_views, never.body.has_security],
      ['ne', null, null, false],
    );

    const refused = [
      ['unknown sharing', { sharing: 'zz' }, 422],
      ['password left empty', { sharing: 'pw', password: '' }, 422],
      ['no people', { sharing: 'su', specific_users: [] }, 422],
      ['a time that is none', { sharing: 'un', expires_at: 'soon' }, 422],
      ['zero views', { sharing: 'un', expires_after_views: 0 }, 422],
      ['bad expires', { sharing: 'un', expires: 'xx' }, 422],
      ['nothing to change', { segment: 3 }, 400],
      ['blank name', { name: '' }, 400],
    ];
    for (const [name, body, status] of refused) {
      const res = await as('PUT', path, { body });
      assert.equal(res.status, status, name);
    }
    assert.equal((await as('GET', path)).body.name, 'renamed.txt', 'a refused change changes nothing');
    assert.equal((await as('GET', `${path}/forms?t=other`)).status, 404);
  });

  test('delete: to the trash by default and with permanent false, for good with permanent true', async () => {
    const [keep, gone] = await seed({ count: 2, name: 'del.txt', content: 'bytes of a drop', content_type: 'text/plain' });
    const objectPath = (d) => `/__test/objects/${d.object_key}`;
    assert.equal((await request(api, 'GET', objectPath(keep))).status, 200);

    const trashed = await as('DELETE', `/api/v4/items/${keep.slug}`, { body: { permanent: false } });
    assert.equal(trashed.status, 200);
    assert.equal(trashed.body.permanent, false);
    assert.equal((await as('GET', `/api/v4/items/${keep.slug}`)).status, 404);
    assert.ok(!(await as('GET', '/api/v4/items?per_page=100')).body.some((d) => d.slug === keep.slug));
    assert.deepEqual((await as('GET', '/api/v4/items?type=trash')).body.map((d) => d.slug), [keep.slug]);
    assert.equal((await request(api, 'GET', objectPath(keep))).status, 200, 'the trash keeps the file');
    assert.equal((await as('DELETE', `/api/v4/items/${keep.slug}`, { body: { permanent: false } })).status, 404, 'already in the trash');

    const restored = await as('POST', `/api/v4/items/${keep.slug}/restore`);
    assert.equal(restored.status, 200);
    assert.equal((await as('GET', `/api/v4/items/${keep.slug}`)).status, 200);

    const purged = await as('DELETE', `/api/v4/items/${gone.slug}`, { body: { permanent: true } });
    assert.deepEqual(purged.body, { slug: gone.slug, permanent: true });
    assert.equal((await request(api, 'GET', objectPath(gone))).status, 404, 'the stored object is deleted');
    assert.equal((await as('DELETE', `/api/v4/items/${gone.slug}`, { body: { permanent: true } })).status, 404);
    assert.equal((await as('DELETE', `/api/v4/items/${keep.slug}`, { body: { permanent: 'yes' } })).status, 400);

    // A drop in the trash can still be deleted for good.
    await as('DELETE', `/api/v4/items/${keep.slug}`);
    assert.equal((await as('DELETE', `/api/v4/items/${keep.slug}`, { body: { permanent: true } })).status, 200);
    assert.equal((await as('GET', '/api/v4/items?type=trash')).body.length, 0);
  });

  test('unknown ids answer 404, no token 401, and injected faults reach every drop path', async () => {
    const [d] = await seed({ name: 'f.png' });
    for (const [method, path] of [
      ['GET', '/api/v4/items/nope'], ['PUT', '/api/v4/items/nope'], ['DELETE', '/api/v4/items/nope'],
      ['POST', '/api/v4/items/nope/favorite'], ['GET', '/api/v4/items/nope/forms?t=security'],
      ['PUT', '/api/v4/items/nope/upload_complete'],
    ]) {
      const res = await as(method, path, { body: method === 'PUT' ? { name: 'x', key: 'k' } : undefined });
      assert.equal(res.status, 404, `${method} ${path}`);
      assert.equal((await request(api, method, path)).status, 401, `${method} ${path} without token`);
    }
    const other = await newUser(api);
    assert.equal((await asUser(api, other.access_token)('GET', `/api/v4/items/${d.slug}`)).status, 404, 'another user\'s drop');

    for (const [method, path] of [['GET', '/api/v4/items'], ['POST', '/api/v4/items'], ['GET', `/api/v4/items/${d.slug}`],
      ['DELETE', `/api/v4/items/${d.slug}`], ['PUT', `/api/v4/items/${d.slug}/upload_complete`]]) {
      await request(api, 'POST', '/__test/fail-next', { body: { path, method, status: 503 } });
      assert.equal((await as(method, path)).status, 503, `${method} ${path}`);
    }
    assert.equal((await as('GET', `/api/v4/items/${d.slug}`)).status, 200);
  });

  test('the seeding hook checks what it is given', async () => {
    const cases = [
      [{ name: 'x' }, 400, 'no user'],
      [{ user_id: 999999 }, 404, 'unknown user'],
      [{ access_token: 'nope' }, 404, 'unknown token'],
      [{ user_id: user.id, count: 0 }, 400, 'count 0'],
      [{ user_id: user.id, count: 2, slug: 's' }, 400, 'one slug for many'],
      [{ user_id: user.id, favorite: 'yes' }, 400, 'favorite as text'],
      [{ user_id: user.id, created_at: 'yesterday' }, 400, 'bad time'],
      [{ user_id: user.id, content: 'x', uploaded: false }, 400, 'content without upload'],
    ];
    for (const [body, status, name] of cases) {
      assert.equal((await request(api, 'POST', '/__test/items', { body })).status, status, name);
    }
    const [d] = await seed({ slug: 'dup-slug' });
    assert.equal((await request(api, 'POST', '/__test/items', { body: { user_id: user.id, slug: 'dup-slug' } })).status, 409);
    assert.equal(d.uploaded, true);
    const [old] = await seed({ created_at: '2020-01-01T00:00:00Z', favorite: true, view_counter: 7, trashed: true });
    assert.deepEqual([old.created_at, old.favorite, old.view_counter, typeof old.trashed_at], ['2020-01-01T00:00:00.000Z', true, 7, 'string']);
  });
});
