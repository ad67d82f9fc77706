'use strict';

// Hooks for tests of the client, under /__test/.
//
// Fault injection, one-shot and in order of arrival:
//   POST /__test/fail-next {"path": "/x", "status": 500}   next request to /x gets that status
//        optional: "method": "PUT", "body": <json>, "headers": {"Retry-After": "3"}
//   POST /__test/drop-next {"path": "/x"}                  next request to /x has its socket destroyed
//        optional: "method"
//   POST /__test/hold-next {"path": "/x", "ms": 15000}     next request to /x is answered that much later
//        optional: "method", "stage": "request" (default: held before any work), "work" (taken up
//        at once, its work lasts that much longer) or "answer" (work done, answer sent that much
//        later); "work" and "answer" hold only routes that offer them (an upload's completion)
//   POST /__test/s3-empty-answer {"status": 201}       the object store stores the next form POST
//        as usual but answers it with that 2xx status and an empty body (no key, no ETag)
//   PUT  /__test/cache-control {"value": "max-age=0, private, must-revalidate"}
//        API answers carry that Cache-Control instead of "no-store", as a service that lets
//        clients keep its answers does; {"value": null} goes back to "no-store"
//   GET    /__test/faults   faults not yet used
//   DELETE /__test/faults   forget them all (the object store's, and the Cache-Control, too)
//
// Raw access to the JSON store, for seeding and inspecting data:
//   GET | PUT | DELETE /__test/store/:name
//
// Accounts and tokens:
//   POST /__test/users {"email"?, "plan_code"?, "confirmed"?, "organizations"?, "last_accessed_org_hashid"?,
//                       "recording_limit"?, "gif_recording_limit"?}
//        -> {"id", "email", "access_token", "refresh_token"}
//   POST /__test/expire-access {"access_token", "renewable"?}   that access token now answers 401
//   GET | PUT /__test/settings                                  top-level keys of the settings answer
//
// Requests received (every path outside /__test/), secrets left out:
//   GET    /__test/requests[?path=/api/v4/account&method=GET]
//   DELETE /__test/requests

const { HttpError } = require('../lib/router');
const { Store } = require('../lib/store');
const { Recorder } = require('../lib/recorder');
const { SETTINGS_DOC } = require('../lib/settings');

const DEFAULT_FAIL_BODY = { error: 'injected failure' };
const HOLD_STAGES = ['request', 'work', 'answer'];

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function requireObject(body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    throw new HttpError(400, 'expected a JSON object');
  }
  return body;
}

function parseTarget(body) {
  const { path, method } = body;
  if (typeof path !== 'string' || !path.startsWith('/') || /[?#]/.test(path)) {
    throw new HttpError(400, '"path" must be a URL path starting with "/", without query');
  }
  if (method !== undefined && (typeof method !== 'string' || !/^[A-Za-z]+$/.test(method))) {
    throw new HttpError(400, '"method" must be an HTTP method name');
  }
  return { path, method: method === undefined ? undefined : method.toUpperCase() };
}

function parseFail(body) {
  const target = parseTarget(body);
  const { status, headers } = body;
  if (!Number.isInteger(status) || status < 200 || status > 599) {
    throw new HttpError(400, '"status" must be an integer from 200 to 599');
  }
  if (headers !== undefined) {
    const ok =
      headers !== null &&
      typeof headers === 'object' &&
      !Array.isArray(headers) &&
      Object.values(headers).every((v) => typeof v === 'string');
    if (!ok) throw new HttpError(400, '"headers" must be an object of strings');
  }
  return {
    kind: 'fail',
    ...target,
    status,
    body: body.body === undefined ? DEFAULT_FAIL_BODY : body.body,
    headers: headers || {},
  };
}

function parseHold(body) {
  const target = parseTarget(body);
  const { ms, stage = 'request' } = body;
  if (!Number.isInteger(ms) || ms < 0 || ms > 600000) {
    throw new HttpError(400, '"ms" must be an integer from 0 to 600000');
  }
  if (!HOLD_STAGES.includes(stage)) throw new HttpError(400, `"stage" must be one of ${HOLD_STAGES.join(', ')}`);
  return { kind: 'hold', ...target, ms, stage };
}

module.exports = function registerTesting(router, service) {
  const faults = [];
  const recorder = new Recorder();

  // First of all hooks, so requests answered by an injected fault are
  // recorded too.
  router.use((ctx) => {
    if (!ctx.path.startsWith('/__test/')) recorder.start(ctx);
    return false;
  });
  router.onBody((ctx) => recorder.body(ctx));

  // The Cache-Control API answers carry in place of "no-store", or null.
  let cacheControl = null;
  router.use((ctx) => {
    if (cacheControl === null || ctx.path.startsWith('/__test/')) return false;
    const { res } = ctx;
    const writeHead = res.writeHead;
    const value = cacheControl;
    res.writeHead = function cacheableWriteHead(status, ...rest) {
      for (const headers of rest) {
        if (headers && typeof headers === 'object' && headers['Cache-Control'] === 'no-store') {
          headers['Cache-Control'] = value;
        }
      }
      return writeHead.call(this, status, ...rest);
    };
    return false;
  });

  function take(method, path) {
    const index = faults.findIndex((f) => f.path === path && (!f.method || f.method === method));
    return index < 0 ? null : faults.splice(index, 1)[0];
  }

  router.use(async (ctx) => {
    if (faults.length === 0) return false;
    const fault = take(ctx.method, ctx.path);
    if (!fault) return false;
    if (fault.kind === 'hold' && fault.stage !== 'request') {
      // The route waits at that stage: await ctx.held('work').
      ctx.held = (stage) => (stage === fault.stage ? delay(fault.ms) : Promise.resolve());
      return false;
    }
    if (fault.kind === 'hold') {
      // Held, then answered as any other request.
      await delay(fault.ms);
      return false;
    }
    if (fault.kind === 'drop') {
      ctx.req.socket.destroy();
    } else {
      ctx.json(fault.status, fault.body, fault.headers);
    }
    return true;
  });

  router.post('/__test/fail-next', (ctx) => {
    const fault = parseFail(requireObject(ctx.body));
    faults.push(fault);
    return { queued: fault };
  });

  router.post('/__test/drop-next', (ctx) => {
    const fault = { kind: 'drop', ...parseTarget(requireObject(ctx.body)) };
    faults.push(fault);
    return { queued: fault };
  });

  router.post('/__test/hold-next', (ctx) => {
    const fault = parseHold(requireObject(ctx.body));
    faults.push(fault);
    return { queued: fault };
  });

  router.post('/__test/s3-empty-answer', (ctx) => {
    const { status } = requireObject(ctx.body);
    if (!Number.isInteger(status) || status < 200 || status > 299) {
      throw new HttpError(400, '"status" must be an integer from 200 to 299');
    }
    service.s3.emptyAnswerNextForm(status);
    return { queued: { kind: 's3-empty-answer', status } };
  });

  router.put('/__test/cache-control', (ctx) => {
    const { value } = requireObject(ctx.body);
    if (value !== null && (typeof value !== 'string' || value === '' || /[\r\n]/.test(value))) {
      throw new HttpError(400, '"value" must be a header value or null');
    }
    cacheControl = value;
    return { value };
  });

  router.get('/__test/faults', () => ({
    faults: [...faults, ...service.s3.pendingEmptyAnswers().map((status) => ({ kind: 's3-empty-answer', status }))],
  }));

  router.delete('/__test/faults', () => {
    const cleared = faults.length + service.s3.clearFaults();
    faults.length = 0;
    cacheControl = null;
    return { cleared };
  });

  function storeName(ctx) {
    const { name } = ctx.params;
    if (!Store.isValidName(name)) throw new HttpError(400, 'invalid document name');
    return name;
  }

  router.get('/__test/store/:name', (ctx) => {
    const value = service.store.get(storeName(ctx));
    if (value === undefined) throw new HttpError(404, 'no such document');
    return { name: ctx.params.name, value };
  });

  router.put('/__test/store/:name', (ctx) => {
    const name = storeName(ctx);
    if (ctx.body === null) throw new HttpError(400, 'expected a JSON body');
    service.store.set(name, ctx.body);
    return { name, value: ctx.body };
  });

  router.delete('/__test/store/:name', (ctx) => {
    const name = storeName(ctx);
    if (!service.store.delete(name)) throw new HttpError(404, 'no such document');
    return undefined;
  });

  router.post('/__test/users', (ctx) => {
    const body = ctx.body === null ? {} : requireObject(ctx.body);
    const { user, access_token: accessToken, refresh_token: refreshToken } = service.auth.createUser(body);
    return { id: user.id, email: user.email, access_token: accessToken, refresh_token: refreshToken };
  });

  router.post('/__test/expire-access', (ctx) => {
    const body = requireObject(ctx.body);
    if (typeof body.access_token !== 'string' || body.access_token === '') {
      throw new HttpError(400, '"access_token" must be a non-empty text');
    }
    if (body.renewable !== undefined && typeof body.renewable !== 'boolean') {
      throw new HttpError(400, '"renewable" must be true or false');
    }
    const userId = service.auth.expireAccess(body.access_token, { renewable: body.renewable !== false });
    if (userId === null) throw new HttpError(404, 'no such access token');
    return { expired: true, user_id: userId };
  });

  router.get('/__test/settings', () => ({ overrides: service.store.get(SETTINGS_DOC, {}) }));

  router.put('/__test/settings', (ctx) => {
    const overrides = requireObject(ctx.body);
    service.store.set(SETTINGS_DOC, overrides);
    return { overrides };
  });

  router.get('/__test/requests', (ctx) => {
    const path = ctx.query.get('path');
    const method = ctx.query.get('method');
    if (path !== null && !path.startsWith('/')) throw new HttpError(400, '"path" must start with "/"');
    return {
      requests: recorder.list({
        path: path === null ? undefined : path,
        method: method === null ? undefined : method.toUpperCase(),
      }),
    };
  });

  router.delete('/__test/requests', () => ({ cleared: recorder.clear() }));
};
