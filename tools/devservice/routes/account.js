'use strict';

// The signed-in account, its tokens and the client settings:
//
//   GET /api/v4/account                 the session: token, user, plan, organisations
//   PUT /api/v5/refresh_token           {"refresh_token": "..."} -> a new token pair
//   PUT /api/v4/account/refresh_token   a new access token for the current one
//   GET /api/v4/settings                feature flags, push channel, analytics address
//   GET /api/v4/ping/:name              an authorized echo, so client tests can
//                                       send requests that fall into queues of
//                                       their own (one per name)
//
// All but the refresh with a refresh token need the access token in the
// "authorization" header; without a good one they answer
// 401 {"errors": ["Authentication required"]}. The "organization_id" query
// item the client adds to every request is accepted and ignored.

const { HttpError } = require('../lib/router');
const { settingsFor, SETTINGS_DOC } = require('../lib/settings');

const INVALID_REFRESH = 'Invalid refresh token';

function tokenPair(access, refresh) {
  return { refresh_token: { attributes: { access_token: access, token: refresh } } };
}

module.exports = function registerAccount(router, service) {
  const { auth } = service;

  router.get('/api/v4/account', (ctx) => {
    const { user, token } = auth.requireSession(ctx.req);
    return auth.sessionData(user, token, service.api);
  });

  // Rotation: the refresh token sent and the access token paired with it
  // stop working before the answer goes out; sending it again answers 401.
  router.put('/api/v5/refresh_token', (ctx) => {
    const body = ctx.body;
    const sent = body !== null && typeof body === 'object' && !Array.isArray(body) ? body.refresh_token : undefined;
    const pair = auth.rotate(sent);
    if (!pair) throw new HttpError(401, INVALID_REFRESH, undefined, { body: { errors: [INVALID_REFRESH] } });
    return { meta: { version: 1 }, data: tokenPair(pair.access_token, pair.refresh_token) };
  });

  // Renews the access token alone; the refresh token stays as it is. The
  // current access token is accepted even when it has expired (that is when
  // a client without a refresh token comes here), but not once it has been
  // replaced. Only hashes of refresh tokens are kept, so the pair under
  // "data" carries an empty refresh token.
  router.put('/api/v4/account/refresh_token', (ctx) => {
    const { session } = auth.requireSession(ctx.req, { allowExpired: true });
    const access = auth.renewAccess(session.id);
    return { data: tokenPair(access, ''), token: access };
  });

  // The client sends "client" and "version"; the answer is the same for all.
  router.get('/api/v4/settings', (ctx) => {
    const user = auth.requireUser(ctx.req);
    return settingsFor(user, service.api, service.store.get(SETTINGS_DOC, {}));
  });

  router.get('/api/v4/ping/:name', (ctx) => {
    const user = auth.requireUser(ctx.req);
    return { name: ctx.params.name, user_id: user.id };
  });
};
