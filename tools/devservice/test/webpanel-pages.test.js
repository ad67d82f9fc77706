'use strict';

// The pages the main window's web panel shows: the onboarding steps under
// /downloads and the web dashboard, which takes the access token in its query.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { serverForSuite, request, newUser } = require('./helpers');

describe('web panel pages', { timeout: 30000 }, () => {
  let api;
  let user;

  serverForSuite(async (started) => {
    api = started.server.info.api;
    user = await newUser(api, { email: 'panel@example.test' });
  });

  test('the onboarding steps link to both flyout commands, the web, a file and another command', async () => {
    const page = await request(api, 'GET', '/downloads/webviews/prize-steps/index.html?token=x&version=7.1.0');
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /text\/html/);
    for (const href of ['orvane://flyout', 'kivra://flyout', 'https://help.kivra.example/prizes', 'file:///etc/hostname', 'orvane://logout']) {
      assert.ok(page.body.includes(`href="${href}"`), href);
    }
    assert.equal((await request(api, 'GET', '/downloads/webviews/prize-steps/prize-steps.css')).status, 200);
  });

  test('the dashboard shows the user of a valid token and refuses any other', async () => {
    const token = user.access_token;
    const signedIn = await request(api, 'GET', `/dashboard?token=${encodeURIComponent(token)}`);
    assert.equal(signedIn.status, 200);
    assert.match(signedIn.body, /panel@example\.test/);
    for (const query of ['', '?token=', '?token=nope']) {
      assert.equal((await request(api, 'GET', `/dashboard${query}`)).status, 401, query);
    }
    const visits = (await request(api, 'GET', '/__test/dashboard-visits')).body.visits;
    assert.deepEqual(visits.map((v) => v.signed_in), [true, false, false, false]);
  });
});
