'use strict';

// Hooks for tests of the client, under /__test/.
//
// Fault injection, one-shot and in order of arrival:
//   POST /__test/fail-next {"path": "/x", "status": 500}   next request to /x gets that status
//        optional: "method": "PUT", "body": <json>, "headers": {"Retry-After": "3"}
//   POST /__test/drop-next {"path": "/x"}                  next request to /x has its socket destroyed
//        optional: "method"
//   GET    /__test/faults   faults not yet used
//   DELETE /__test/faults   forget them all
//
// Raw access to the JSON store, for seeding and inspecting data:
//   GET | PUT | DELETE /__test/store/:name

const { HttpError } = require('../lib/router');
const { Store } = require('../lib/store');

const DEFAULT_FAIL_BODY = { error: 'injected failure' };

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

module.exports = function registerTesting(router, service) {
  const faults = [];

  function take(method, path) {
    const index = faults.findIndex((f) => f.path === path && (!f.method || f.method === method));
    return index < 0 ? null : faults.splice(index, 1)[0];
  }

  router.use((ctx) => {
    if (faults.length === 0) return false;
    const fault = take(ctx.method, ctx.path);
    if (!fault) return false;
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

  router.get('/__test/faults', () => ({ faults }));

  router.delete('/__test/faults', () => {
    const cleared = faults.length;
    faults.length = 0;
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
};
