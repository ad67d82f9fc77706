'use strict';

// Signing in from the application's sign-in view: the page, its script, the
// login endpoint and the stored password hash.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { serverForSuite, request, newUser } = require('./helpers');

const PAGE = '/downloads/webviews/login-kivra/index.html';

describe('sign-in page and login', { timeout: 30000 }, () => {
  let server;
  let api;
  let state;

  serverForSuite(async (started) => {
    ({ server, state } = started);
    api = server.info.api;
  });

  const login = (body) => request(api, 'POST', '/api/v4/login', { body });

  test('the page and its script are served from the download host; other paths there are not', async () => {
    const page = await request(api, 'GET', `${PAGE}?version=7.1.0&env=staging`);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /^text\/html/);
    assert.match(page.body, /<form id="sign-in"/);
    assert.match(page.body, /<script src="login.js"><\/script>/);

    const script = await request(api, 'GET', '/downloads/webviews/login-kivra/login.js');
    assert.equal(script.status, 200);
    assert.match(script.headers.get('content-type'), /^text\/javascript/);
    assert.match(script.body, /orvane:\/\/auth\?token=/);
    assert.match(script.body, /'\/api\/v4\/login'/);

    for (const bad of ['/downloads/webviews/none.html', '/downloads/%2e%2e/package.json', '/downloads/..%2fserver.js', '/downloads/']) {
      assert.equal((await request(api, 'GET', bad)).status, 404, bad);
    }
  });

  test('/client_oauth leads to the page with its query', async () => {
    const res = await fetch(`${api}/client_oauth?version=7.1.0`, { redirect: 'manual', signal: AbortSignal.timeout(5000) });
    assert.equal(res.status, 302);
    assert.equal(res.headers.get('location'), `${PAGE}?version=7.1.0`);
  });

  test('a user made with a password signs in with it, in any case of the address, and gets a working session', async () => {
    const user = await newUser(api, { email: 'Ada@Example.test', password: 'correct horse' });
    const res = await login({ email: 'ada@example.TEST', password: 'correct horse' });
    assert.equal(res.status, 200, JSON.stringify(res.body));
    assert.equal(res.body.user_id, user.id);
    assert.match(res.body.access_token, /^[0-9a-f]{64}$/);
    assert.match(res.body.refresh_token, /^[0-9a-f]{64}$/);
    assert.notEqual(res.body.access_token, user.access_token, 'a new session');

    const account = await request(api, 'GET', '/api/v4/account', { headers: { authorization: res.body.access_token } });
    assert.equal(account.status, 200);
    assert.equal(account.body.email, 'Ada@Example.test');
    assert.equal(account.body.password_scrypt, undefined);
  });

  test('wrong passwords, unknown addresses and users without a password get the same 401', async () => {
    await newUser(api, { email: 'bo@example.test', password: 'open sesame' });
    await newUser(api, { email: 'nopass@example.test' });
    for (const body of [
      { email: 'bo@example.test', password: 'open sesamE' },
      { email: 'nobody@example.test', password: 'open sesame' },
      { email: 'nopass@example.test', password: 'anything at all' },
    ]) {
      const res = await login(body);
      assert.equal(res.status, 401, JSON.stringify(body));
      assert.deepEqual(res.body, { errors: ['Invalid e-mail address or password'] });
    }
  });

  test('malformed logins and passwords are refused with 400', async () => {
    for (const body of [null, [], { email: 'x@example.test' }, { password: 'long enough' }, { email: 5, password: 'long enough' },
      { email: 'x@example.test', password: '' }]) {
      assert.equal((await login(body)).status, 400, JSON.stringify(body));
    }
    for (const password of ['short', 7, 'x'.repeat(1025)]) {
      const res = await request(api, 'POST', '/__test/users', { body: { password } });
      assert.equal(res.status, 400, String(password).slice(0, 20));
    }
  });

  test('only a salted scrypt hash is stored, never the password, and the request log keeps no secret', async () => {
    await newUser(api, { email: 'cy@example.test', password: 'hunter2hunter2' });
    await newUser(api, { email: 'dee@example.test', password: 'hunter2hunter2' });
    await login({ email: 'cy@example.test', password: 'hunter2hunter2' });

    const stored = fs.readFileSync(`${state}/data/users.json`, 'utf8');
    assert.doesNotMatch(stored, /hunter2/);
    const users = JSON.parse(stored).users.filter((u) => ['cy@example.test', 'dee@example.test'].includes(u.email));
    assert.equal(users.length, 2);
    for (const u of users) assert.match(u.password_scrypt, /^scrypt\$16384\$8\$1\$[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+$/);
    assert.notEqual(users[0].password_scrypt, users[1].password_scrypt, 'salted');

    const recorded = await request(api, 'GET', '/__test/requests?path=/api/v4/login');
    assert.doesNotMatch(JSON.stringify(recorded.body), /hunter2/);
    assert.doesNotMatch(server.stderr(), /hunter2/);
  });

  test('the pages the sign-in page links to exist', async () => {
    assert.equal((await request(api, 'GET', '/password/reset')).status, 200);
    assert.equal((await request(api, 'GET', '/signup')).status, 200);
  });
});
