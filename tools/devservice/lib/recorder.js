'use strict';

// Records the requests the service receives, for tests of the client: what
// was sent where, with which headers, query and body, and how it was
// answered. Secrets are never kept: the "authorization" header is reduced to
// whether it was there and a short sha256 prefix of its token, and secret
// body and query values are replaced by "[redacted]".

const crypto = require('crypto');
const { tokenFromHeader } = require('./auth');

const SECRET_KEYS = new Set(['password', 'token', 'refresh_token', 'key', 'jwt', 'access_token']);
const SECRET_HEADERS = new Set(['cookie', 'proxy-authorization']);
const REDACTED = '[redacted]';
const HASH_PREFIX = 12;
const DEFAULT_LIMIT = 2000;

function isSecretKey(key) {
  return SECRET_KEYS.has(String(key).toLowerCase());
}

// A copy of a JSON value with the values of secret keys replaced, at any depth.
function redact(value) {
  if (Array.isArray(value)) return value.map(redact);
  if (value === null || typeof value !== 'object') return value;
  const out = {};
  for (const [k, v] of Object.entries(value)) out[k] = isSecretKey(k) ? REDACTED : redact(v);
  return out;
}

// {"present": false}, or {"present": true, "sha256": <first 12 hex digits of
// the sha256 of the token>, "scheme": "Bearer" or null}. The token is the
// header value with any "Bearer " taken off, so the prefix matches
// sha256(token) for both forms.
function describeAuthorization(value) {
  if (value === undefined) return { present: false };
  const token = tokenFromHeader(value) || '';
  return {
    present: true,
    sha256: crypto.createHash('sha256').update(token, 'utf8').digest('hex').slice(0, HASH_PREFIX),
    scheme: /^\s*bearer\s/i.test(value) ? 'Bearer' : /^\s*token\s+token=/i.test(value) ? 'Token' : null,
  };
}

function recordBody(body, mode) {
  if (mode === 'stream' || body === undefined) return undefined;
  if (Buffer.isBuffer(body)) return { bytes: body.length };
  return redact(body);
}

class Recorder {
  constructor({ limit = DEFAULT_LIMIT } = {}) {
    this.limit = limit;
    this.entries = [];
    this.seq = 0;
  }

  // Router hook: called for every request before routing.
  start(ctx) {
    const headers = {};
    for (const [name, value] of Object.entries(ctx.req.headers)) {
      if (name === 'authorization') continue;
      headers[name] = SECRET_HEADERS.has(name) ? REDACTED : value;
    }
    const entry = {
      seq: ++this.seq,
      time: new Date().toISOString(),
      method: ctx.method,
      path: ctx.path,
      query: [...ctx.query].map(([k, v]) => [k, isSecretKey(k) ? REDACTED : v]),
      headers,
      authorization: describeAuthorization(ctx.req.headers.authorization),
      body: undefined,
      status: null,
    };
    ctx.recorded = entry;
    ctx.res.on('close', () => {
      entry.status = ctx.res.writableFinished ? ctx.res.statusCode : 'dropped';
      delete entry.res;
    });
    // Until 'close', the status is read from the reply once its head is out.
    Object.defineProperty(entry, 'res', { value: ctx.res, enumerable: false, configurable: true });
    this.entries.push(entry);
    if (this.entries.length > this.limit) this.entries.splice(0, this.entries.length - this.limit);
  }

  // Router body hook: adds the parsed body to the request's entry.
  body(ctx) {
    if (ctx.recorded) ctx.recorded.body = recordBody(ctx.body, ctx.bodyMode);
  }

  list({ path, method } = {}) {
    return this.entries
      .filter((e) => (path === undefined || e.path === path) && (method === undefined || e.method === method))
      .map((e) => {
        const out = { ...e };
        if (out.status === null && e.res && e.res.headersSent) out.status = e.res.statusCode;
        if (out.body === undefined) delete out.body;
        return out;
      });
  }

  clear() {
    const cleared = this.entries.length;
    this.entries = [];
    return cleared;
  }
}

module.exports = { Recorder, redact, describeAuthorization, SECRET_KEYS, REDACTED };
