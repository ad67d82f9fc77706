'use strict';

// Signing in from the application's sign-in view.
//
//   GET  /downloads/*path        files under public/downloads: the sign-in page
//                                /downloads/webviews/login-kivra/index.html and its script
//   GET  /client_oauth           302 to the sign-in page, query kept
//   POST /api/v4/login {"email", "password"}
//        -> 200 {"access_token", "refresh_token", "user_id"}: a new session
//        -> 401 {"errors": ["Invalid e-mail address or password"]}
//        Users get a password on the /signup page (routes/signup.js) or through
//        POST /__test/users {"password": ...}.
//   GET  /password/reset         a plain page the sign-in page links to (the
//                                application opens it in the browser)
//
// The page signs in against /api/v4/login and then opens
// "orvane://auth?token=<access>&refresh_token=<refresh>", which hands the
// session to the application.

const fs = require('fs');
const path = require('path');
const { HttpError } = require('../lib/router');
const { requireObject } = require('../lib/params');
const { sendPage } = require('../lib/html');

const DOWNLOADS = path.join(__dirname, '..', 'public', 'downloads');
const SIGN_IN_PAGE = '/downloads/webviews/login-kivra/index.html';
const INVALID_LOGIN = 'Invalid e-mail address or password';
const MAX_FIELD = 1024;

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

// The file under public/downloads for a request path, or null when the path
// leaves that folder or names no file.
function downloadFile(relative) {
  const file = path.resolve(DOWNLOADS, relative);
  if (!file.startsWith(DOWNLOADS + path.sep)) return null;
  try {
    return fs.statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

module.exports = function registerSignIn(router, service) {
  const { auth } = service;

  router.get('/downloads/*path', (ctx) => {
    const file = downloadFile(ctx.params.path);
    if (!file) return ctx.error(404, 'not found');
    const body = fs.readFileSync(file);
    ctx.send(200, ctx.method === 'HEAD' ? undefined : body, {
      'Content-Type': CONTENT_TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Length': body.length,
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    });
  });

  router.get('/client_oauth', (ctx) => {
    ctx.send(302, undefined, { Location: SIGN_IN_PAGE + ctx.url.search, 'Cache-Control': 'no-store' });
  });

  router.post('/api/v4/login', async (ctx) => {
    const body = requireObject(ctx.body);
    const { email, password } = body;
    if (typeof email !== 'string' || email === '' || email.length > MAX_FIELD) {
      throw new HttpError(400, '"email" must be a non-empty text');
    }
    if (typeof password !== 'string' || password === '' || password.length > MAX_FIELD) {
      throw new HttpError(400, '"password" must be a non-empty text');
    }
    const user = await auth.verifyPassword(email, password);
    if (!user) throw new HttpError(401, INVALID_LOGIN, undefined, { body: { errors: [INVALID_LOGIN] } });
    const tokens = auth.signIn(user.id);
    return { access_token: tokens.access_token, refresh_token: tokens.refresh_token, user_id: user.id };
  });

  router.get('/password/reset', (ctx) =>
    sendPage(ctx, 200, 'Reset your password', '<p>Password resets are not sent by the local service.</p>'));
};

module.exports.SIGN_IN_PAGE = SIGN_IN_PAGE;
