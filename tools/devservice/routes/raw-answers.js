'use strict';

// Raw answers for client tests, beside the JSON faults of routes/testing.js:
//
//   POST   /__test/raw-next {"path": "/x", "status": 200, "text": "{\"id\": "}
//          the next request to /x is answered with exactly that text as an
//          application/json body (empty, cut short, no JSON at all), so the
//          client's handling of bodies that do not decode can be tried.
//          Optional: "method": "GET" to match only that method; "base64"
//          in place of "text" for bytes that are no text; "content_type" for
//          another Content-Type (an HTML error page, an image); "cut_after": n
//          to send the headers (announcing the whole length) and only the
//          first n bytes of the body, then destroy the connection (such an
//          answer stays for its path until DELETE clears it);
//          "delay_ms": n to answer only after that long.
//   DELETE /__test/raw-next   forget the ones not yet used: {"cleared": n}
//
// One-shot and used in order of arrival, like the other faults. The hook runs
// after the recorder, so the request still shows in /__test/requests.

const { HttpError } = require('../lib/router');

function parseRaw(body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    throw new HttpError(400, 'expected a JSON object');
  }
  const { path, method, status, text, base64 } = body;
  const contentType = body.content_type;
  const cutAfter = body.cut_after;
  const delayMs = body.delay_ms;
  if (typeof path !== 'string' || !path.startsWith('/')) throw new HttpError(400, '"path" must start with "/"');
  if (method !== undefined && (typeof method !== 'string' || method === '')) {
    throw new HttpError(400, '"method" must be a text');
  }
  if (!Number.isInteger(status) || status < 200 || status > 599) {
    throw new HttpError(400, '"status" must be 200-599');
  }
  if ((text === undefined) === (base64 === undefined)) throw new HttpError(400, 'send "text" or "base64"');
  if (text !== undefined && typeof text !== 'string') throw new HttpError(400, '"text" must be a text');
  if (base64 !== undefined && typeof base64 !== 'string') throw new HttpError(400, '"base64" must be base64 text');
  if (contentType !== undefined && (typeof contentType !== 'string' || contentType === '')) {
    throw new HttpError(400, '"content_type" must be a text');
  }
  if (cutAfter !== undefined && (!Number.isSafeInteger(cutAfter) || cutAfter < 0)) {
    throw new HttpError(400, '"cut_after" must be a byte count');
  }
  if (delayMs !== undefined && (!Number.isSafeInteger(delayMs) || delayMs < 0 || delayMs > 60000)) {
    throw new HttpError(400, '"delay_ms" must be 0-60000');
  }
  const answer = { path, method: method && method.toUpperCase(), status };
  if (text !== undefined) answer.text = text;
  else answer.base64 = base64;
  if (contentType !== undefined) answer.content_type = contentType;
  if (cutAfter !== undefined) answer.cut_after = cutAfter;
  if (delayMs !== undefined) answer.delay_ms = delayMs;
  return answer;
}

module.exports = function registerRawAnswers(router) {
  const queued = [];

  router.use(async (ctx) => {
    if (queued.length === 0) return false;
    const index = queued.findIndex((r) => r.path === ctx.path && (!r.method || r.method === ctx.method));
    if (index < 0) return false;
    // A cut answer stays for its path: an HTTP client may send a request
    // again when its connection dropped before it read anything, and that
    // second try must meet the same cut, not the route's whole answer.
    const answer = queued[index];
    const body = answer.base64 !== undefined ? Buffer.from(answer.base64, 'base64') : Buffer.from(answer.text, 'utf8');
    if (answer.cut_after === undefined || answer.cut_after >= body.length) queued.splice(index, 1);
    if (answer.delay_ms) await new Promise((resolve) => { setTimeout(resolve, answer.delay_ms); });
    const headers = {
      'Content-Type': answer.content_type || 'application/json; charset=utf-8',
      'Content-Length': body.length,
      'Cache-Control': 'no-store',
    };
    if (answer.cut_after === undefined || answer.cut_after >= body.length) {
      ctx.send(answer.status, body, headers);
      return true;
    }
    ctx.res.writeHead(answer.status, headers);
    ctx.res.write(body.subarray(0, answer.cut_after), () => {
      // Give the part a moment on the wire before the connection goes.
      setTimeout(() => ctx.res.destroy(), 50);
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
