'use strict';

// Accounts, tokens, token refresh, client settings, and the hooks client
// tests use with them (users, expiry, request recording).

const { describe, test, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { serverForSuite, startServer, request, tempDir } = require('./helpers');
const { Store } = require('../lib/store');
const { Auth, ACCESS_LIFETIME_MS } = require('../lib/auth');

const AUTH_REQUIRED = { errors: ['Authentication required'] };
const INVALID_REFRESH = { errors: ['Invalid refresh token'] };
const LIMIT_KEYS = ['daily_uploads', 'gif_length', 'max_upload_size', 'max_video_length', 'monthly_uploads', 'storage'];
const TOKEN_RE = /^[0-9a-f]{64}$/;

const sha12 = (text) => crypto.createHash('sha256').update(text).digest('hex').slice(0, 12);

// Every token the suite was handed, to prove none of them leaks.
const issued = [];

function remember(...tokens) {
  for (const t of tokens) if (t) issued.push(t);
}

// The organisation the client selects: the last one whose hashid equals
// last_accessed_org_hashid.
function selectedOrg(session) {
  return session.organizations.filter((o) => o.hashid === session.last_accessed_org_hashid).pop();
}

// Checks an account answer field by field against what the client's decoder
// requires (types, required keys, integer limits, a parseable dashboard URL).
function assertSessionShape(body, api) {
  const required = {
    jwt: 'string', id: 'number', email: 'string', confirmed: 'boolean', dashboard_url: 'string',
    plan_name: 'string', gif_recording_limit: 'number', recording_limit: 'number',
  };
  for (const [key, type] of Object.entries(required)) assert.equal(typeof body[key], type, key);
  for (const key of ['id', 'gif_recording_limit', 'recording_limit']) assert.ok(Number.isSafeInteger(body[key]), key);
  assert.ok(new URL(body.dashboard_url).href.startsWith(api + '/'), 'dashboard on this service');
  assert.ok(Array.isArray(body.organizations));
  for (const org of body.organizations) {
    assert.deepEqual(Object.keys(org).sort(), ['hashid', 'id', 'limits', 'owner_id', 'plan_code', 'plan_name']);
    assert.ok(Number.isSafeInteger(org.id) && Number.isSafeInteger(org.owner_id));
    assert.equal(typeof org.hashid, 'string');
    assert.deepEqual(Object.keys(org.limits).sort(), LIMIT_KEYS);
    for (const k of LIMIT_KEYS) assert.ok(Number.isSafeInteger(org.limits[k]) && org.limits[k] > 0, k);
  }
  if ('last_accessed_org_hashid' in body) assert.equal(typeof body.last_accessed_org_hashid, 'string');
  if ('specific_users' in body) assert.ok(Array.isArray(body.specific_users));
}

describe('accounts and tokens', { timeout: 30000 }, () => {
  let server;
  let api;
  let state;
  const call = (method, urlPath, opts) => request(api, method, urlPath, opts);
  const as = (token, method, urlPath, opts = {}) =>
    call(method, urlPath, { ...opts, headers: { ...opts.headers, authorization: token } });

  async function newUser(fields) {
    const res = await call('POST', '/__test/users', { body: fields });
    assert.equal(res.status, 200, JSON.stringify(res.body));
    remember(res.body.access_token, res.body.refresh_token);
    return res.body;
  }

  async function refresh(refreshToken) {
    const res = await call('PUT', '/api/v5/refresh_token', { body: { refresh_token: refreshToken } });
    if (res.status === 200) {
      const t = res.body.data.refresh_token.attributes;
      remember(t.access_token, t.token);
    }
    return res;
  }

  serverForSuite(async (started) => {
    ({ server, state } = started);
    api = server.info.api;
  });

  test('a fresh token gets the account, in every header form, whatever the organisation item', async () => {
    const user = await newUser({ email: 'anna@example.test', plan_code: 'pro' });
    assert.deepEqual(Object.keys(user).sort(), ['access_token', 'email', 'id', 'refresh_token']);
    assert.match(user.access_token, TOKEN_RE);
    assert.match(user.refresh_token, TOKEN_RE);
    assert.notEqual(user.access_token, user.refresh_token);

    const forms = [
      ['raw token', user.access_token, '/api/v4/account'],
      ['Bearer prefix', `Bearer ${user.access_token}`, '/api/v4/account'],
      ['lower-case bearer', `bearer ${user.access_token}`, '/api/v4/account'],
      ['older client form', `Token token="${user.access_token}"`, '/api/v4/account'],
      ['organisation item', user.access_token, '/api/v4/account?organization_id=whatever'],
      ['organisation item twice', user.access_token, '/api/v4/account?organization_id=a&organization_id=b'],
    ];
    for (const [name, header, url] of forms) {
      const res = await as(header, 'GET', url);
      assert.equal(res.status, 200, name);
      assertSessionShape(res.body, api);
      assert.equal(res.body.jwt, user.access_token, `${name}: jwt is the token used`);
      assert.equal(res.body.id, user.id, name);
      assert.equal(res.body.email, 'anna@example.test', name);
    }
  });

  test('user fixtures shape the account the client builds its plan from', async () => {
    const cases = [
      {
        name: 'defaults: free plan, one organisation selected',
        fields: undefined,
        check: (s, u) => {
          assert.equal(s.email, `dev${u.id}@example.test`);
          assert.equal(s.confirmed, true);
          assert.equal(s.plan_name, 'Free');
          assert.equal(s.organizations.length, 1);
          assert.equal(s.organizations[0].owner_id, u.id);
          assert.equal(selectedOrg(s).plan_code, 'free');
          assert.equal(selectedOrg(s).limits.max_video_length, s.recording_limit);
          assert.equal(selectedOrg(s).limits.gif_length, s.gif_recording_limit);
        },
      },
      {
        name: 'paid and unconfirmed',
        fields: { plan_code: 'business', confirmed: false },
        check: (s) => {
          assert.equal(s.confirmed, false);
          assert.equal(s.plan_name, 'Business');
          assert.equal(selectedOrg(s).plan_code, 'business');
        },
      },
      {
        name: 'organisation on another plan than the user, second one selected',
        fields: {
          plan_code: 'free_trial',
          organizations: [{ hashid: 'team-a', plan_code: 'business' }, { hashid: 'Team-B' }],
          last_accessed_org_hashid: 'Team-B',
        },
        check: (s) => {
          assert.equal(s.plan_name, 'Free Trial');
          assert.deepEqual(s.organizations.map((o) => [o.hashid, o.plan_code]), [['team-a', 'business'], ['Team-B', 'free_trial']]);
          assert.equal(selectedOrg(s).hashid, 'Team-B');
          assert.notEqual(s.organizations[0].limits.max_video_length, s.recording_limit);
          assert.notEqual(s.organizations[0].id, s.organizations[1].id);
        },
      },
      {
        name: 'no organisation and none selected',
        fields: { organizations: [], last_accessed_org_hashid: null },
        check: (s) => {
          assert.deepEqual(s.organizations, []);
          assert.equal('last_accessed_org_hashid' in s, false, 'left out, not null');
        },
      },
      {
        name: 'selection that matches no organisation',
        fields: { last_accessed_org_hashid: 'gone' },
        check: (s) => {
          assert.equal(s.last_accessed_org_hashid, 'gone');
          assert.equal(selectedOrg(s), undefined);
        },
      },
    ];
    const ids = new Set();
    for (const c of cases) {
      const user = await newUser(c.fields);
      ids.add(user.id);
      const res = await as(user.access_token, 'GET', '/api/v4/account');
      assert.equal(res.status, 200, c.name);
      assertSessionShape(res.body, api);
      c.check(res.body, user);
    }
    assert.equal(ids.size, cases.length, 'every user gets its own id');
  });

  test('refuses bad user fixtures and taken e-mail addresses', async () => {
    await newUser({ email: 'taken@example.test' });
    const cases = [
      ['not an object', [1], 400],
      ['e-mail without @', { email: 'nobody' }, 400],
      ['plan code with spaces', { plan_code: 'pro plan' }, 400],
      ['confirmed as number', { confirmed: 1 }, 400],
      ['organisations not a list', { organizations: {} }, 400],
      ['organisation hashid empty', { organizations: [{ hashid: '' }] }, 400],
      ['selection as number', { last_accessed_org_hashid: 5 }, 400],
      ['e-mail taken, other case', { email: 'Taken@Example.test' }, 409],
      ['recording limit of 0', { recording_limit: 0 }, 400],
      ['GIF limit as a text', { gif_recording_limit: '5' }, 400],
    ];
    for (const [name, body, status] of cases) {
      const res = await call('POST', '/__test/users', { body });
      assert.equal(res.status, status, name);
      assert.equal(typeof res.body.error, 'string', name);
    }
  });

  test('a user made with recording limits of its own answers them in place of the plan\'s', async () => {
    const user = await newUser({ recording_limit: 10, gif_recording_limit: 4 });
    const res = await as(user.access_token, 'GET', '/api/v4/account');
    assert.equal(res.status, 200, JSON.stringify(res.body));
    const account = res.body.data || res.body;
    assert.equal(account.recording_limit, 10);
    assert.equal(account.gif_recording_limit, 4);
    assert.equal(account.organizations[0].limits.max_video_length, 10);
    assert.equal(account.organizations[0].limits.gif_length, 4);
  });

  test('answers 401 without a good access token on every endpoint that needs one', async () => {
    const user = await newUser();
    const tokens = [
      ['no header', undefined],
      ['empty header', ''],
      ['scheme word only', 'Bearer'],
      ['unknown token', 'f'.repeat(64)],
      ['token with a character more', user.access_token + '0'],
      ['token in upper case', user.access_token.toUpperCase()],
      ['refresh token in place of the access token', user.refresh_token],
    ];
    const endpoints = [
      ['GET', '/api/v4/account'],
      ['GET', '/api/v4/settings?client=mac'],
      ['PUT', '/api/v4/account/refresh_token'],
    ];
    for (const [method, url] of endpoints) {
      for (const [name, header] of tokens) {
        const headers = header === undefined ? {} : { authorization: header };
        const res = await call(method, url, { headers });
        assert.equal(res.status, 401, `${method} ${url}: ${name}`);
        assert.deepEqual(res.body, AUTH_REQUIRED, `${method} ${url}: ${name}`);
      }
    }
    // None of that spent the user's tokens.
    assert.equal((await as(user.access_token, 'GET', '/api/v4/account')).status, 200);
    assert.equal((await refresh(user.refresh_token)).status, 200);
  });

  test('a refresh rotates the pair: the new one works, the old refresh and access tokens are refused', async () => {
    const user = await newUser();
    const bystander = await newUser();

    const first = await refresh(user.refresh_token);
    assert.equal(first.status, 200);
    assert.deepEqual(Object.keys(first.body).sort(), ['data', 'meta']);
    assert.equal(typeof first.body.meta.version, 'number');
    const pair = first.body.data.refresh_token.attributes;
    assert.deepEqual(Object.keys(pair).sort(), ['access_token', 'token']);
    assert.match(pair.access_token, TOKEN_RE);
    assert.match(pair.token, TOKEN_RE);
    assert.equal(new Set([pair.access_token, pair.token, user.access_token, user.refresh_token]).size, 4);

    const account = await as(pair.access_token, 'GET', '/api/v4/account');
    assert.equal(account.status, 200);
    assert.equal(account.body.jwt, pair.access_token);
    assert.equal(account.body.id, user.id);

    assert.deepEqual((await as(user.access_token, 'GET', '/api/v4/account')).body, AUTH_REQUIRED);
    const reused = await refresh(user.refresh_token);
    assert.equal(reused.status, 401);
    assert.deepEqual(reused.body, INVALID_REFRESH);

    // The refused reuse took nothing away from the new pair, nor from others.
    assert.equal((await as(pair.access_token, 'GET', '/api/v4/account')).status, 200);
    assert.equal((await as(bystander.access_token, 'GET', '/api/v4/account')).status, 200);
    const second = await refresh(pair.token);
    assert.equal(second.status, 200, 'the new refresh token rotates again');
    assert.equal((await as(pair.access_token, 'GET', '/api/v4/account')).status, 401);
    assert.equal((await refresh(bystander.refresh_token)).status, 200);
  });

  test('refuses refresh requests without a known refresh token', async () => {
    const user = await newUser();
    const cases = [
      ['no body', undefined],
      ['empty object', {}],
      ['empty token', { refresh_token: '' }],
      ['token as number', { refresh_token: 123 }],
      ['token in a list', [user.refresh_token]],
      ['other key', { token: user.refresh_token }],
      ['access token as refresh token', { refresh_token: user.access_token }],
      ['unknown token', { refresh_token: '0'.repeat(64) }],
    ];
    for (const [name, body] of cases) {
      const res = await call('PUT', '/api/v5/refresh_token', { body });
      assert.equal(res.status, 401, name);
      assert.deepEqual(res.body, INVALID_REFRESH, name);
    }
    const malformed = await call('PUT', '/api/v5/refresh_token', { raw: '{"refresh_token": ' });
    assert.equal(malformed.status, 400);
    assert.equal((await refresh(user.refresh_token)).status, 200, 'the real token still works afterwards');
  });

  test('account/refresh_token replaces the access token and keeps the refresh token', async () => {
    const user = await newUser();
    const res = await as(user.access_token, 'PUT', '/api/v4/account/refresh_token');
    assert.equal(res.status, 200);
    assert.deepEqual(Object.keys(res.body).sort(), ['data', 'token']);
    const fresh = res.body.token;
    remember(fresh);
    assert.match(fresh, TOKEN_RE);
    assert.notEqual(fresh, user.access_token);
    assert.deepEqual(res.body.data, { refresh_token: { attributes: { access_token: fresh, token: '' } } });

    assert.equal((await as(user.access_token, 'GET', '/api/v4/account')).status, 401, 'old access token replaced');
    assert.equal((await as(user.access_token, 'PUT', '/api/v4/account/refresh_token')).status, 401, 'and cannot renew again');
    assert.equal((await as(fresh, 'GET', '/api/v4/account')).body.jwt, fresh);

    const rotated = await refresh(user.refresh_token);
    assert.equal(rotated.status, 200, 'refresh token untouched');
    assert.equal((await as(fresh, 'GET', '/api/v4/account')).status, 401, 'rotation ends the renewed access token too');
  });

  test('expire-access makes an access token answer 401 while its refresh token stays good', async () => {
    const user = await newUser();
    const other = await newUser();
    const res = await call('POST', '/__test/expire-access', { body: { access_token: user.access_token } });
    assert.deepEqual(res.body, { expired: true, user_id: user.id });

    assert.deepEqual((await as(user.access_token, 'GET', '/api/v4/account')).body, AUTH_REQUIRED);
    assert.equal((await as(user.access_token, 'GET', '/api/v4/settings')).status, 401);
    assert.equal((await as(other.access_token, 'GET', '/api/v4/account')).status, 200, 'only that token');

    const rotated = await refresh(user.refresh_token);
    assert.equal(rotated.status, 200);
    const next = rotated.body.data.refresh_token.attributes.access_token;
    assert.equal((await as(next, 'GET', '/api/v4/account')).status, 200);

    const cases = [
      ['unknown token', { access_token: 'a'.repeat(64) }, 404],
      ['replaced token', { access_token: user.access_token }, 404],
      ['no token', {}, 400],
      ['renewable not boolean', { access_token: next, renewable: 'no' }, 400],
    ];
    for (const [name, body, status] of cases) {
      assert.equal((await call('POST', '/__test/expire-access', { body })).status, status, name);
    }
  });

  test('an expired access token can still be renewed, unless expired as not renewable', async () => {
    const renewable = await newUser();
    await call('POST', '/__test/expire-access', { body: { access_token: renewable.access_token } });
    const renewed = await as(renewable.access_token, 'PUT', '/api/v4/account/refresh_token');
    assert.equal(renewed.status, 200);
    remember(renewed.body.token);
    assert.equal((await as(renewed.body.token, 'GET', '/api/v4/account')).status, 200);

    const dead = await newUser();
    await call('POST', '/__test/expire-access', { body: { access_token: dead.access_token, renewable: false } });
    assert.deepEqual((await as(dead.access_token, 'PUT', '/api/v4/account/refresh_token')).body, AUTH_REQUIRED);
    assert.equal((await refresh(dead.refresh_token)).status, 200, 'the refresh token still saves the session');
  });

  test('settings carry feature flags and push details, and follow the settings hook', async (t) => {
    t.after(() => call('PUT', '/__test/settings', { body: {} }));
    const user = await newUser();
    const url = '/api/v4/settings?client=mac&version=6.2.1&organization_id=x';

    const plain = await as(user.access_token, 'GET', url);
    assert.equal(plain.status, 200);
    assert.equal(typeof plain.body.features, 'object');
    assert.equal(plain.body.features.feature_direct_link, true);
    assert.equal(plain.body.features.client_system_audio, true);
    for (const v of Object.values(plain.body.features)) assert.equal(typeof v, 'boolean');
    const { pusher } = plain.body;
    for (const key of ['app_key', 'key', 'channel', 'cluster', 'auth_url']) assert.equal(typeof pusher[key], 'string', key);
    assert.equal(pusher.channel, `private-user-${user.id}`);
    assert.equal(new URL(pusher.auth_url).origin, api);
    assert.equal('analytics_api' in plain.body, false);

    const overrides = { analytics_api: 'http://127.0.0.1:9/collect', features: { feature_direct_link: false }, pusher: null };
    assert.deepEqual((await call('PUT', '/__test/settings', { body: overrides })).body, { overrides });
    assert.deepEqual((await call('GET', '/__test/settings')).body, { overrides });
    const changed = await as(user.access_token, 'GET', url);
    assert.deepEqual(changed.body, { features: { feature_direct_link: false }, analytics_api: 'http://127.0.0.1:9/collect' });

    assert.equal((await call('PUT', '/__test/settings', { body: ['x'] })).status, 400);
    await call('PUT', '/__test/settings', { body: {} });
    assert.deepEqual((await as(user.access_token, 'GET', url)).body, plain.body, 'an empty override restores the defaults');
  });

  test('records requests to API paths with their shape, never their secrets', async () => {
    const user = await newUser();
    const password = 'hunter2-correct-horse';
    assert.equal((await call('DELETE', '/__test/requests')).status, 200);

    await as(user.access_token, 'GET', '/api/v4/settings?client=mac&version=6.2.1&organization_id=o1&organization_id=o2', {
      headers: { 'user-agent': 'Kivra/6.2.1', cookie: `session=${password}` },
    });
    await as(`Bearer ${user.access_token}`, 'GET', '/api/v4/account?jwt=' + user.access_token);
    await call('POST', '/__test/fail-next', { body: { path: '/api/v5/refresh_token', status: 503 } });
    await call('PUT', '/api/v5/refresh_token', { body: { refresh_token: user.refresh_token } });
    const body = {
      refresh_token: user.refresh_token,
      name: 'kept',
      extra: { password, list: [{ jwt: user.access_token, Key: 'uploads/a.png', n: 1 }] },
    };
    const ok = await call('PUT', '/api/v5/refresh_token', { body, headers: { authorization: user.access_token } });
    assert.equal(ok.status, 200, 'unknown keys in the refresh body are ignored');
    const next = ok.body.data.refresh_token.attributes;
    remember(next.access_token, next.token);
    await call('GET', '/api/v4/no-such-thing');

    const refreshes = (await call('GET', '/__test/requests?path=/api/v5/refresh_token')).body.requests;
    assert.deepEqual(refreshes.map((r) => [r.method, r.status]), [['PUT', 503], ['PUT', 200]], 'faulted requests count too');
    assert.deepEqual(refreshes[0].body, undefined, 'a faulted request never had its body read');
    assert.deepEqual(refreshes[1].body, {
      refresh_token: '[redacted]',
      name: 'kept',
      extra: { password: '[redacted]', list: [{ jwt: '[redacted]', Key: '[redacted]', n: 1 }] },
    });
    assert.deepEqual(refreshes[0].authorization, { present: false });
    assert.deepEqual(refreshes[1].authorization, { present: true, sha256: sha12(user.access_token), scheme: null });
    assert.equal(refreshes[1].headers['content-type'], 'application/json');
    assert.equal('authorization' in refreshes[1].headers, false);

    const [settings] = (await call('GET', '/__test/requests?path=/api/v4/settings')).body.requests;
    assert.deepEqual(settings.query, [['client', 'mac'], ['version', '6.2.1'], ['organization_id', 'o1'], ['organization_id', 'o2']]);
    assert.equal(settings.headers['user-agent'], 'Kivra/6.2.1');
    assert.equal(settings.headers.cookie, '[redacted]');
    assert.equal(settings.status, 200);

    const [account] = (await call('GET', '/__test/requests?path=/api/v4/account&method=get')).body.requests;
    assert.deepEqual(account.authorization, { present: true, sha256: sha12(user.access_token), scheme: 'Bearer' });
    assert.deepEqual(account.query, [['jwt', '[redacted]']]);
    assert.equal(account.status, 200);

    const all = (await call('GET', '/__test/requests')).body.requests;
    assert.deepEqual(all.map((r) => r.path), [
      '/api/v4/settings', '/api/v4/account', '/api/v5/refresh_token', '/api/v5/refresh_token', '/api/v4/no-such-thing',
    ], 'in order of arrival, /__test/ paths left out');
    assert.equal(all[4].status, 404);
    assert.ok(all.every((r, i) => i === 0 || r.seq > all[i - 1].seq));
    assert.equal((await call('GET', '/__test/requests?path=/api/v4/account&method=PUT')).body.requests.length, 0);
    assert.equal((await call('GET', '/__test/requests?path=api')).status, 400);

    const recorded = JSON.stringify(all);
    for (const secret of [...issued, password]) {
      assert.equal(recorded.includes(secret), false, 'a secret was recorded');
      assert.equal(server.stderr().includes(secret), false, 'a secret reached the log');
    }

    assert.deepEqual((await call('DELETE', '/__test/requests')).body, { cleared: 5 });
    assert.deepEqual((await call('GET', '/__test/requests')).body, { requests: [] });
  });
});

test('users and tokens survive a restart, and only token hashes reach the disk', { timeout: 30000 }, async (t) => {
  const state = tempDir(t);
  const first = await startServer(t, ['--state', state]);
  const post = (srv, urlPath, body) => request(srv.info.api, 'POST', urlPath, { body });
  const user = (await post(first, '/__test/users', { email: 'kept@example.test', plan_code: 'pro' })).body;
  const expired = (await post(first, '/__test/users', {})).body;
  await post(first, '/__test/expire-access', { access_token: expired.access_token });
  const rotated = await request(first.info.api, 'PUT', '/api/v5/refresh_token', { body: { refresh_token: user.refresh_token } });
  const pair = rotated.body.data.refresh_token.attributes;
  const before = (await request(first.info.api, 'GET', '/api/v4/account', { headers: { authorization: pair.access_token } })).body;
  assert.equal((await first.stop()).code, 0);

  const onDisk = fs.readdirSync(path.join(state, 'data')).map((f) => fs.readFileSync(path.join(state, 'data', f), 'utf8')).join('\n');
  for (const token of [user.access_token, user.refresh_token, expired.access_token, expired.refresh_token, pair.access_token, pair.token]) {
    assert.equal(onDisk.includes(token), false, 'a token was stored in the clear');
  }

  const second = await startServer(t, ['--state', state]);
  const api = second.info.api;
  const as = (token, method, urlPath, opts = {}) => request(api, method, urlPath, { ...opts, headers: { authorization: token } });
  const after = await as(pair.access_token, 'GET', '/api/v4/account');
  assert.equal(after.status, 200);
  assert.deepEqual({ ...after.body, dashboard_url: null }, { ...before, dashboard_url: null });
  assert.equal(new URL(after.body.dashboard_url).origin, api, 'dashboard follows the new address');

  assert.equal((await as(user.access_token, 'GET', '/api/v4/account')).status, 401, 'rotated out before the restart');
  assert.equal((await as(expired.access_token, 'GET', '/api/v4/account')).status, 401, 'still expired');
  const reuse = await request(api, 'PUT', '/api/v5/refresh_token', { body: { refresh_token: user.refresh_token } });
  assert.equal(reuse.status, 401);
  const again = await request(api, 'PUT', '/api/v5/refresh_token', { body: { refresh_token: pair.token } });
  assert.equal(again.status, 200);
  const revived = await request(api, 'PUT', '/api/v5/refresh_token', { body: { refresh_token: expired.refresh_token } });
  assert.equal(revived.status, 200);

  const third = (await request(api, 'POST', '/__test/users', { body: {} })).body;
  assert.ok(third.id > expired.id, 'ids keep counting after a restart');
  assert.equal((await request(api, 'POST', '/__test/users', { body: { email: 'kept@example.test' } })).status, 409);
});

test('an access token expires after its lifetime; renewing and rotating restart it', (t) => {
  let now = 1_000_000;
  const auth = new Auth(new Store(tempDir(t)), { now: () => now });
  const req = (token) => ({ headers: { authorization: token } });

  const { user, access_token: access, refresh_token: refresh } = auth.createUser({});
  assert.equal(auth.requireUser(req(access)).id, user.id);
  now += ACCESS_LIFETIME_MS - 1;
  assert.equal(auth.requireUser(req(access)).id, user.id, 'good until the last millisecond');
  now += 1;
  assert.throws(() => auth.requireUser(req(access)), (err) => err.status === 401);

  const { session } = auth.requireSession(req(access), { allowExpired: true });
  const renewed = auth.renewAccess(session.id);
  now += ACCESS_LIFETIME_MS - 1;
  assert.equal(auth.requireUser(req(renewed)).id, user.id, 'a renewed token gets a full lifetime');

  now += 1;
  const pair = auth.rotate(refresh);
  assert.equal(auth.requireUser(req(pair.access_token)).id, user.id, 'so does a rotated one');
  now += ACCESS_LIFETIME_MS;
  assert.throws(() => auth.requireUser(req(pair.access_token)), (err) => err.status === 401);
});
