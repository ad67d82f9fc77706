'use strict';

// Raw answers for client tests, beside the JSON faults of routes/testing.js:
//
//   POST   /__test/raw-next {"path": "/x", "status": 200, "text": "{\"id\": "}
//          the next request to /x is answered with exactly that text as an
//          application/json body (empty, cut short, no JSON at all), so the
//          client's handling of bodies that do not decode can be tried.
//          Optional: "method": "GET" to match only that method.
//   DELETE /__test/raw-next   forget the ones not yet used: {"cleared": n}
//
// One-shot and used in order of arrival, like the other faults. The hook runs
// after the recorder, so the request still shows in /__test/requests.

const { HttpError } = require('../lib/router');

function parseRaw(body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    throw new HttpError(400, 'expected a JSON object');
  }
  const { path, method, status, text } = body;
  if (typeof path !== 'string' || !path.startsWith('/')) throw new HttpError(400, '"path" must start with "/"');
  if (method !== undefined && (typeof method !== 'string' || method === '')) {
    throw new HttpError(400, '"method" must be a text');
  }
  if (!Number.isInteger(status) || status < 200 || status > 599) {
    throw new HttpError(400, '"status" must be 200-599');
  }
  if (typeof text !== 'string') throw new HttpError(400, '"text" must be a text');
  return { path, method: method && method.toUpperCase(), status, text };
}

module.exports = function registerRawAnswers(router) {
  const queued = [];

  router.use((ctx) => {
    if (queued.length === 0) return false;
    const index = queued.findIndex((r) => r.path === ctx.path && (!r.method || r.method === ctx.method));
    if (index < 0) return false;
    const [answer] = queued.splice(index, 1);
    const body = Buffer.from(answer.text, 'utf8');
    ctx.send(answer.status, body, {
      'Content-Type': 'application/json; charset=utf-8',
      'Content-Length': body.length,
      'Cache-Control': 'no-store',
    });
    return true;
  });

  router.post('/__test/raw-next', (ctx) => {
    const answer = parseRaw(ctx.body);
    queued.push(answer);
    return { queued: answer };
  });

  router.delete('/__test/raw-next', () => {
    const cleared = queued.length;
    queued.length = 0;
    return { cleared };
  });
};
