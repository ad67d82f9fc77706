'use strict';

// Organisations, in-app notices, achievements and request links.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { serverForSuite, request, newUser, asUser } = require('./helpers');

describe('organisations, notices, achievements, request links', { timeout: 30000 }, () => {
  let server;
  let api;

  const seedNotices = async (user, notifications) => {
    const res = await request(api, 'POST', '/__test/notifications', { body: { user_id: user.id, notifications } });
    assert.equal(res.status, 200, JSON.stringify(res.body));
    return res.body.notifications;
  };

  serverForSuite(async (started) => {
    server = started.server;
    api = server.info.api;
  });

  test('organisations: the list under data.organizations, one by hashid or id, others 404', async () => {
    const user = await newUser(api, { organizations: [{ hashid: 'team-a', plan_code: 'business' }, { hashid: 'solo' }], last_accessed_org_hashid: 'solo' });
    const as = asUser(api, user.access_token);
    const list = await as('GET', '/api/v5/organizations?organization_id=solo');
    assert.equal(list.status, 200);
    const orgs = list.body.data.organizations;
    assert.deepEqual(orgs.map((o) => [o.id, o.type, o.attributes.plan_code, o.attributes.selected, o.attributes.owner_id]),
      [['team-a', 'organization', 'business', false, user.id], ['solo', 'organization', 'free', true, user.id]]);
    for (const o of orgs) {
      assert.equal(typeof o.attributes.name, 'string');
      assert.ok(Number.isSafeInteger(o.attributes.limits.max_upload_size));
    }
    const byHashid = await as('GET', '/api/v4/organizations/team-a');
    assert.equal(byHashid.body.hashid, 'team-a');
    assert.equal(byHashid.body.id, orgs[0].attributes.numeric_id);
    assert.equal((await as('GET', `/api/v4/organizations/${orgs[1].attributes.numeric_id}`)).body.hashid, 'solo');

    const stranger = await newUser(api, { organizations: [{ hashid: 'theirs' }] });
    assert.equal((await as('GET', '/api/v4/organizations/theirs')).status, 404);
    assert.equal((await asUser(api, stranger.access_token)('GET', '/api/v5/organizations')).body.data.organizations.length, 1);
    assert.equal((await request(api, 'GET', '/api/v5/organizations')).status, 401);
  });

  test('organisations: every attribute the settings menu reads, a personal one by default', async () => {
    const plain = await newUser(api, { email: 'ann.smith@example.test' });
    const [personal] = (await asUser(api, plain.access_token)('GET', '/api/v5/organizations')).body.data.organizations;
    assert.equal(personal.attributes.personal, true);
    assert.equal(personal.attributes.name, 'ann.smith');
    assert.deepEqual([personal.attributes.trial, personal.attributes.plan_trial], [0, 0]);
    assert.deepEqual(Object.keys(personal.attributes).sort(), ['limits', 'log_collection_domains', 'name', 'numeric_id',
      'owner_id', 'personal', 'plan_code', 'plan_name', 'plan_trial', 'preferences', 'request_content_type_defaults',
      'role', 'selected', 'trial']);

    const user = await newUser(api, {
      organizations: [
        { hashid: 'home', personal: true, name: 'Ann' },
        { hashid: 'crew', plan_code: 'business', name: 'Crew', trial: true, log_collection_domains: ['logs.test'],
          request_content_type_defaults: { video: { title: 'Clip' } }, preferences: { items_retention: 30 } },
      ],
    });
    const [home, crew] = (await asUser(api, user.access_token)('GET', '/api/v5/organizations')).body.data.organizations;
    assert.deepEqual([home.id, home.attributes.personal, home.attributes.name, home.attributes.log_collection_domains],
      ['home', true, 'Ann', null]);
    assert.deepEqual(crew.attributes, {
      ...crew.attributes,
      name: 'Crew', personal: false, plan_code: 'business', trial: 1, plan_trial: 1,
      log_collection_domains: ['logs.test'], request_content_type_defaults: { video: { title: 'Clip' } },
      preferences: { items_retention: 30 },
    });
    assert.equal(crew.attributes.limits.gif_length, 120);
    assert.equal(crew.attributes.limits.max_video_length, 14400);

    for (const bad of [{ name: '' }, { personal: 'yes' }, { log_collection_domains: [1] }, { preferences: [] }]) {
      const res = await request(api, 'POST', '/__test/users', { body: { organizations: [bad] } });
      assert.equal(res.status, 400, JSON.stringify(bad));
    }
  });

  test('settings: the organisation link, label and share prefix come through the settings hook', async () => {
    const user = await newUser(api);
    const as = asUser(api, user.access_token);
    assert.equal((await as('GET', '/api/v4/settings')).body.new_org_link, undefined);
    const overrides = { new_org_link: `${api}/teams/new`, new_org_label: 'Create Team', share_url_prefix: 'https://s.test/' };
    assert.equal((await request(api, 'PUT', '/__test/settings', { body: overrides })).status, 200);
    const settings = (await as('GET', '/api/v4/settings')).body;
    assert.deepEqual([settings.new_org_link, settings.new_org_label, settings.share_url_prefix],
      [overrides.new_org_link, 'Create Team', 'https://s.test/']);
    assert.equal(settings.pusher.app_key, 'devkey');
    await request(api, 'PUT', '/__test/settings', { body: {} });
  });

  test('notices: newest first, ten at a time, viewed filter, paging by created_before, marking viewed', async () => {
    const user = await newUser(api);
    const as = asUser(api, user.access_token);
    const base = Date.parse('2026-03-01T12:00:00.000Z');
    const seeded = await seedNotices(user, Array.from({ length: 13 }, (_, i) => ({
      title: `n${i}`, body: `body ${i}`, message_type: i === 0 ? 'critical' : 'info',
      created_at: new Date(base + i * 60000).toISOString(),
      viewed_at: i % 4 === 0 ? new Date(base + i * 60000 + 1000).toISOString() : null,
      action_link: i === 1 ? 'https://example.test/go' : undefined,
    })));
    assert.equal(seeded.length, 13);
    assert.ok(seeded.every((n) => typeof n.id === 'string'));

    const first = await as('GET', '/api/v4/client_notifications?limit=10');
    assert.equal(first.status, 200);
    assert.deepEqual(first.body.map((n) => n.title), ['n12', 'n11', 'n10', 'n9', 'n8', 'n7', 'n6', 'n5', 'n4', 'n3']);
    const n = first.body[0];
    assert.deepEqual(Object.keys(n).sort(), ['action_link', 'action_text', 'body', 'created_at', 'id', 'image_url', 'message_type', 'object_link', 'title', 'viewed_at'].sort());
    // Times in the client's form, handed back unchanged as the paging key.
    assert.match(first.body[9].created_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+0000$/);

    const older = await as('GET', `/api/v4/client_notifications?limit=10&created_before=${encodeURIComponent(first.body[9].created_at)}`);
    assert.deepEqual(older.body.map((x) => x.title), ['n2', 'n1', 'n0']);
    assert.equal(older.body[1].action_link, 'https://example.test/go');

    const viewed = await as('GET', '/api/v4/client_notifications?limit=10&viewed=yes');
    assert.deepEqual(viewed.body.map((x) => x.title), ['n12', 'n8', 'n4', 'n0']);

    const target = seeded[3];
    const marked = await as('PATCH', `/api/v4/client_notifications/${target.id}`, { body: { viewed: true } });
    assert.equal(marked.status, 200);
    assert.equal(marked.body.id, target.id);
    assert.ok(!Number.isNaN(Date.parse(marked.body.viewed_at)));
    assert.ok((await as('GET', '/api/v4/client_notifications?limit=10&viewed=yes')).body.some((x) => x.id === target.id));
    assert.equal((await as('PATCH', `/api/v4/client_notifications/${target.id}`, { body: { viewed: false } })).body.viewed_at, null);

    const other = asUser(api, (await newUser(api)).access_token);
    assert.equal((await other('PATCH', `/api/v4/client_notifications/${target.id}`, { body: { viewed: true } })).status, 404);
    assert.deepEqual((await other('GET', '/api/v4/client_notifications?limit=10')).body, []);
    for (const [query, what] of [['limit=0', 'limit'], ['viewed=no', 'viewed'], ['created_before=soon', 'time']]) {
      assert.equal((await as('GET', `/api/v4/client_notifications?${query}`)).status, 400, what);
    }
    assert.equal((await as('PATCH', `/api/v4/client_notifications/${target.id}`, { body: { viewed: 'yes' } })).status, 400);
    assert.equal((await as('PATCH', '/api/v4/client_notifications/999999', { body: { viewed: true } })).status, 404);
  });

  test('the notice hook: one notice or many, by user id or token, checked as the client decodes them', async () => {
    const user = await newUser(api);
    const one = await request(api, 'POST', '/__test/notifications', { body: { access_token: user.access_token, body: 'hi' } });
    assert.equal(one.status, 200);
    assert.deepEqual([one.body.notifications[0].message_type, one.body.notifications[0].viewed_at], ['info', null]);
    const bad = [
      [{ user_id: user.id }, 'no body'],
      [{ user_id: user.id, body: 'x', action_link: '' }, 'empty link'],
      [{ user_id: user.id, body: 'x', image_url: 'not a url' }, 'bad link'],
      [{ user_id: user.id, body: 'x', created_at: 'then' }, 'bad time'],
      [{ user_id: user.id, notifications: {} }, 'list not a list'],
      [{ body: 'x' }, 'no user'],
    ];
    for (const [body, name] of bad) {
      assert.equal((await request(api, 'POST', '/__test/notifications', { body })).status, 400, name);
    }
  });

  test('achievements follow what the user has done', async () => {
    const user = await newUser(api);
    const as = asUser(api, user.access_token);
    const empty = await as('GET', '/api/v4/achievements');
    assert.deepEqual(empty.body.meta_achievements, { beginner_level: { achievements: [], completed: 0 } });
    assert.equal(empty.body.disable_prize_steps, false);

    await request(api, 'POST', '/__test/items', { body: { user_id: user.id, favorite: true, content: 'x' } });
    await as('POST', '/api/v4/collections', { body: { name: 'c' } });
    const done = await as('GET', '/api/v4/achievements');
    assert.deepEqual(done.body.meta_achievements.beginner_level, {
      achievements: ['first_upload', 'create_collection', 'favorite_drop'], completed: 3,
    });
    assert.deepEqual(done.body.data.meta_achievements, done.body.meta_achievements);
  });

  test('request links: the link under data.request_content.links, log collection needs a domain', async () => {
    const user = await newUser(api);
    const as = asUser(api, user.access_token);
    const made = await as('POST', '/api/v5/request_contents', {
      body: { name: 'Show the bug', message: 'Please record it', collect_logs: false, content_type: 'video' },
    });
    assert.equal(made.status, 200, JSON.stringify(made.body));
    const link = made.body.data.request_content.links.request_link;
    assert.ok(link.startsWith(`${api}/r/`));
    const page = await request(api, 'GET', new URL(link).pathname);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /text\/html/);
    assert.match(page.body, /Please record it/);

    const logs = await as('POST', '/api/v5/request_contents', {
      body: { name: 'n', message: 'm', collect_logs: true, log_collection_domain: '', content_type: 'file' },
    });
    assert.equal(logs.status, 422);
    assert.ok(Array.isArray(logs.body.errors));
    const withDomain = await as('POST', '/api/v5/request_contents', {
      body: { name: 'n', message: 'm', collect_logs: true, log_collection_domain: 'logs.example.test', content_type: 'image', custom_id: 'c-1' },
    });
    assert.equal(withDomain.status, 200);
    assert.deepEqual([withDomain.body.data.request_content.custom_id, withDomain.body.data.request_content.log_collection_domain], ['c-1', 'logs.example.test']);

    for (const body of [{ message: 'm', collect_logs: false, content_type: 'video' }, { name: 'n', message: 'm', collect_logs: 'no', content_type: 'video' },
      { name: 'n', message: 'm', collect_logs: false, content_type: 'audio' }]) {
      assert.equal((await as('POST', '/api/v5/request_contents', { body })).status, 400, JSON.stringify(body));
    }
    assert.equal((await request(api, 'GET', '/r/nope')).status, 404);
  });
});
