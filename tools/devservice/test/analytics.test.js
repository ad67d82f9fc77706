'use strict';

// The analytics and report recorders: credentials, body checks, the order of
// recorded calls, and the offline switch.

const { describe, test, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { serverForSuite, request, REQUEST_LIMIT_MS } = require('./helpers');
const { WRITE_KEY, APP_SECRET } = require('../lib/analytics');

const basic = (user, password = '') => 'Basic ' + Buffer.from(`${user}:${password}`).toString('base64');
const sha12 = (text) => crypto.createHash('sha256').update(text).digest('hex').slice(0, 12);

describe('analytics and report recorders', { timeout: 30000 }, () => {
  let server;
  let api;
  const call = (method, urlPath, opts) => request(api, method, urlPath, opts);
  const track = (body, authorization = basic(WRITE_KEY)) =>
    call('PUT', '/analytics/v1/track', { body, headers: { authorization } });
  const calls = async (kind) =>
    (await call('GET', '/__test/analytics' + (kind ? `?kind=${kind}` : ''))).body.calls;
  const trackBody = (event) => ({ userId: '101', event, properties: { a: '1' }, traits: { email: 'a@b.test' } });

  serverForSuite(async (started) => {
    server = started.server;
    api = server.info.api;
  });
  beforeEach(async () => {
    await call('POST', '/__test/analytics/offline', { body: { on: false } });
    await call('DELETE', '/__test/analytics');
  });

  test('the three analytics calls are recorded in order, bodies as sent, the write key only as a hash', async () => {
    const identify = { type: 'identify', userId: '101', traits: { email: 'a@b.test', token: 'kept as sent' } };
    assert.equal((await track(trackBody('first'))).status, 200);
    assert.deepEqual(
      (await call('PUT', '/analytics/v1/identify', { body: identify, headers: { authorization: basic(WRITE_KEY) } }))
        .body,
      { success: true },
    );
    const alias = { previousId: '', userId: '101' };
    assert.equal(
      (await call('PUT', '/analytics/v1/alias', { body: alias, headers: { authorization: basic(WRITE_KEY) } })).status,
      200,
    );

    const recorded = await calls();
    assert.deepEqual(recorded.map((c) => [c.kind, c.method, c.path, c.status, c.accepted]), [
      ['track', 'PUT', '/analytics/v1/track', 200, true],
      ['identify', 'PUT', '/analytics/v1/identify', 200, true],
      ['alias', 'PUT', '/analytics/v1/alias', 200, true],
    ]);
    assert.deepEqual(recorded[0].body, trackBody('first'));
    assert.deepEqual(recorded[1].body, identify);
    assert.deepEqual(recorded[0].auth, {
      present: true, scheme: 'Basic', user_sha256: sha12(WRITE_KEY), password_empty: true, valid: true,
    });
    assert.equal(recorded[0].content_type, 'application/json');
    assert.ok(!JSON.stringify(recorded).includes(WRITE_KEY));
    assert.deepEqual((await calls('alias')).map((c) => c.body), [alias]);
  });

  test('wrong credentials get 401 and are recorded as refused', async () => {
    const cases = [
      ['no header', undefined],
      ['another key', basic('x'.repeat(32))],
      ['a password', basic(WRITE_KEY, 'secret')],
      ['another scheme', `Bearer ${WRITE_KEY}`],
    ];
    for (const [what, authorization] of cases) {
      const headers = authorization === undefined ? {} : { authorization };
      const res = await call('PUT', '/analytics/v1/track', { body: trackBody(what), headers });
      assert.equal(res.status, 401, what);
      assert.equal(res.body.error, 'invalid write key', what);
    }
    const recorded = await calls('track');
    assert.deepEqual(recorded.map((c) => [c.body.event, c.accepted, c.status, c.auth.valid]),
      cases.map(([what]) => [what, false, 401, false]));
    assert.equal(recorded[2].auth.password_empty, false);
  });

  test('bodies of the wrong shape get 400', async () => {
    const auth = { authorization: basic(WRITE_KEY) };
    const cases = [
      ['/analytics/v1/track', { event: 'x', properties: {} }],
      ['/analytics/v1/track', { userId: '1', event: 'x', properties: [] }],
      ['/analytics/v1/track', [1]],
      ['/analytics/v1/identify', { type: 'track', userId: '1', traits: {} }],
      ['/analytics/v1/alias', { previousId: 'a' }],
    ];
    for (const [path, body] of cases) {
      assert.equal((await call('PUT', path, { body, headers: auth })).status, 400, `${path} ${JSON.stringify(body)}`);
    }
    assert.deepEqual((await calls()).map((c) => c.status), cases.map(() => 400));
  });

  test('error reports and events need the app secret and keep error, properties and attachments', async () => {
    const secret = { 'x-app-secret': APP_SECRET };
    const report = {
      error: { domain: 'vesk.error.upload', code: 4, message: 'No file.' },
      properties: { type: 'vesk.error.upload' },
      attachments: [{ name: 'output.log', content_type: 'text/plain', text: 'line 1\nline 2\n' }],
    };
    const big = { ...report, attachments: [{ name: 'output.log', text: 'x'.repeat(3 * 1024 * 1024) }] };
    assert.equal((await call('POST', '/reports/v1/errors', { body: report, headers: secret })).status, 200);
    assert.equal((await call('POST', '/reports/v1/errors', { body: big, headers: secret })).status, 200);
    assert.equal((await call('POST', '/reports/v1/errors', { body: report })).status, 401);
    const event = { name: 'App Launched', properties: { logged: 'true' } };
    assert.equal((await call('POST', '/reports/v1/events', { body: event, headers: secret })).status, 200);
    const notTexts = { name: 'x', properties: { n: 1 } };
    assert.equal((await call('POST', '/reports/v1/events', { body: notTexts, headers: secret })).status, 400);

    const errors = await calls('report-error');
    assert.deepEqual(errors.map((c) => [c.status, c.app_secret]), [
      [200, { present: true, valid: true }],
      [200, { present: true, valid: true }],
      [401, { present: false, valid: false }],
    ]);
    assert.deepEqual(errors[0].body, report);
    assert.deepEqual((await calls('report-event')).map((c) => [c.status, c.body.name]), [[200, 'App Launched'], [400, 'x']]);
  });

  test('offline answers 503 or cuts the connection, records the attempt, and comes back', async () => {
    await call('POST', '/__test/analytics/offline', { body: { on: true } });
    const refused = await track(trackBody('while offline'));
    assert.equal(refused.status, 503);

    await call('POST', '/__test/analytics/offline', { body: { on: true, mode: 'drop' } });
    await assert.rejects(
      fetch(api + '/analytics/v1/track', {
        method: 'PUT',
        headers: { authorization: basic(WRITE_KEY), 'content-type': 'application/json' },
        body: JSON.stringify(trackBody('dropped')),
        signal: AbortSignal.timeout(REQUEST_LIMIT_MS),
      }),
    );
    // Other paths are not affected.
    assert.equal((await call('GET', '/health')).status, 200);

    await call('POST', '/__test/analytics/offline', { body: { on: false } });
    assert.equal((await track(trackBody('back'))).status, 200);

    const recorded = await calls('track');
    assert.deepEqual(recorded.map((c) => [c.status, c.accepted]), [[503, false], ['dropped', false], [200, true]]);
    assert.equal(recorded[0].body, undefined);
    assert.equal(recorded[2].body.event, 'back');

    for (const body of [{ on: 'yes' }, { on: true, mode: 'slow' }]) {
      assert.equal((await call('POST', '/__test/analytics/offline', { body })).status, 400);
    }
  });

  test('DELETE forgets the calls; a bad kind filter is refused', async () => {
    await track(trackBody('one'));
    assert.deepEqual((await call('DELETE', '/__test/analytics')).body, { cleared: 1 });
    assert.deepEqual(await calls(), []);
    assert.equal((await call('GET', '/__test/analytics?kind=nope')).status, 400);
  });
});
