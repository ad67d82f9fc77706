'use strict';

// The /signup page: an account made in the browser signs in on the sign-in
// page; bad fields and taken addresses get the form back with the reason.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { serverForSuite, request } = require('./helpers');

const SIGN_IN_PAGE = '/downloads/webviews/login-kivra/index.html';

describe('sign-up page', { timeout: 30000 }, () => {
  let server;
  let api;
  let state;

  serverForSuite(async (started) => {
    ({ server, state } = started);
    api = server.info.api;
  });

  // Posts the form as a browser does.
  const signUp = (fields) =>
    request(api, 'POST', '/signup', {
      raw: new URLSearchParams(fields).toString(),
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
    });
  const login = (email, password) => request(api, 'POST', '/api/v4/login', { body: { email, password } });
  const userCount = () => JSON.parse(fs.readFileSync(`${state}/data/users.json`, 'utf8')).users.length;

  test('the sign-in page links to a form that posts an address and a password', async () => {
    const signIn = await request(api, 'GET', SIGN_IN_PAGE);
    assert.match(signIn.body, /<a id="signup" href="\/signup"/);
    const page = await request(api, 'GET', '/signup');
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /^text\/html/);
    assert.match(page.body, /<form id="sign-up" method="post" action="\/signup">/);
    assert.match(page.body, /<input id="email" name="email" type="email"/);
    assert.match(page.body, /<input id="password" name="password" type="password"/);
    assert.match(page.body, new RegExp(`<a id="sign-in" href="${SIGN_IN_PAGE}">`));
  });

  test('an account made on the page signs in, and the page says so and leads back to sign-in', async () => {
    const email = 'New"<i>@example.test';
    const res = await signUp({ email: `  ${email} `, password: 'a fine password' });
    assert.equal(res.status, 200);
    assert.match(res.body, /<title>Account created<\/title>/);
    assert.match(res.body, /Your account New&quot;&lt;i&gt;@example\.test is ready\./);
    assert.match(res.body, new RegExp(`<a id="sign-in" href="${SIGN_IN_PAGE}">Sign in</a>`));

    const session = await login(email.toLowerCase(), 'a fine password');
    assert.equal(session.status, 200, JSON.stringify(session.body));
    const account = await request(api, 'GET', '/api/v4/account', { headers: { authorization: session.body.access_token } });
    assert.equal(account.body.email, email);
  });

  test('bad fields and a taken address get the form again with the reason and the address kept', async () => {
    assert.equal((await signUp({ email: 'taken@example.test', password: 'first password' })).status, 200);
    const before = userCount();
    const cases = [
      [{ password: 'long enough' }, 400, /Enter an e-mail address/, ''],
      [{ email: 'no-at-sign', password: 'long enough' }, 400, /Enter an e-mail address/, 'no-at-sign'],
      [{ email: 'two words@example.test', password: 'long enough' }, 400, /Enter an e-mail address/, 'two words@example.test'],
      [{ email: 'short@example.test', password: 'seven77' }, 400, /Choose a password of 8 to 1024 characters/, 'short@example.test'],
      [{ email: 'none@example.test' }, 400, /Choose a password/, 'none@example.test'],
      [{ email: 'x@example.test', password: 'p'.repeat(1025) }, 400, /Choose a password/, 'x@example.test'],
      [{ email: 'TAKEN@example.test', password: 'second password' }, 409, /already exists/, 'TAKEN@example.test'],
      [{ email: '"><b>@example.test', password: 'x' }, 400, /Choose a password/, '&quot;&gt;&lt;b&gt;@example.test'],
    ];
    for (const [fields, status, reason, kept] of cases) {
      const what = JSON.stringify(fields).slice(0, 60);
      const res = await signUp(fields);
      assert.equal(res.status, status, what);
      assert.match(res.body, /<p id="problem" role="alert">/, what);
      assert.match(res.body, reason, what);
      assert.match(res.body, /<form id="sign-up"/, what);
      assert.ok(res.body.includes(`value="${kept}"`), `${what}: address kept`);
      assert.doesNotMatch(res.body, /<b>/, what);
    }
    assert.equal(userCount(), before, 'no account made by a refused form');
    assert.equal((await login('taken@example.test', 'first password')).status, 200);
    assert.equal((await login('taken@example.test', 'second password')).status, 401);
  });

  test('the password is kept only as a hash and never logged', async () => {
    assert.equal((await signUp({ email: 'quiet@example.test', password: 'swordfish-42' })).status, 200);
    assert.doesNotMatch(fs.readFileSync(`${state}/data/users.json`, 'utf8'), /swordfish/);
    const recorded = await request(api, 'GET', '/__test/requests?path=/signup&method=POST');
    assert.ok(recorded.body.requests.length > 0);
    assert.doesNotMatch(JSON.stringify(recorded.body), /swordfish/);
    assert.doesNotMatch(server.stderr(), /swordfish/);
  });
});
