'use strict';

// The recorder behind the analytics and report endpoints: it checks the
// client's credentials, checks the shape of each body, and keeps every call it
// received, oldest first, so tests can see exactly what the client sent.
//
// Bodies are kept as the client sent them (nothing is redacted here), so a test
// can prove the client left its own secrets out. Credentials are never kept:
// the write key is reduced to a short sha256 prefix and whether it matched.
//
// While "offline" is on, every call under the analytics and report prefixes is
// refused with 503 (or its connection is cut) before its body is read, and is
// recorded as not accepted.

const crypto = require('crypto');
const { HttpError } = require('./router');

// The development credentials; the client's registered defaults carry the same
// values.
const WRITE_KEY = 'kV7rQ2mX9pL4tN8wZ3cB6yH1sD5fJ0gA';
const APP_SECRET = '3f9c2a71-8d4e-4b6a-9e15-c07d2f8a4b19';

const ANALYTICS_PREFIX = '/analytics/v1';
const REPORTS_PREFIX = '/reports/v1';
const APP_SECRET_HEADER = 'x-app-secret';
const HASH_PREFIX = 12;
const DEFAULT_LIMIT = 5000;
const OFFLINE_MODES = new Set(['503', 'drop']);

function shortHash(text) {
  return crypto.createHash('sha256').update(text, 'utf8').digest('hex').slice(0, HASH_PREFIX);
}

// {"present": false}, or what an HTTP Basic header held: its scheme, a short
// hash of the user name, whether the password was empty, and whether the pair
// is the write key with an empty password.
function describeBasic(header, writeKey) {
  if (header === undefined) return { present: false, valid: false };
  const match = /^\s*(\S+)\s+(\S+)\s*$/.exec(header);
  if (!match || match[1].toLowerCase() !== 'basic') {
    return { present: true, scheme: match ? match[1] : null, valid: false };
  }
  const decoded = Buffer.from(match[2], 'base64').toString('utf8');
  const colon = decoded.indexOf(':');
  if (colon < 0) return { present: true, scheme: 'Basic', valid: false };
  const user = decoded.slice(0, colon);
  const password = decoded.slice(colon + 1);
  return {
    present: true,
    scheme: 'Basic',
    user_sha256: shortHash(user),
    password_empty: password === '',
    valid: user === writeKey && password === '',
  };
}

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function requireText(body, name) {
  if (typeof body[name] !== 'string' || body[name] === '') {
    throw new HttpError(400, `"${name}" must be a non-empty text`);
  }
}

function requireObjectField(body, name) {
  if (!isObject(body[name])) throw new HttpError(400, `"${name}" must be an object`);
}

// The body checks of each kind of call; each throws a 400 HttpError.
const CHECKS = {
  track(body) {
    requireText(body, 'userId');
    requireText(body, 'event');
    requireObjectField(body, 'properties');
    if (body.traits !== undefined) requireObjectField(body, 'traits');
  },
  identify(body) {
    if (body.type !== 'identify') throw new HttpError(400, '"type" must be "identify"');
    requireText(body, 'userId');
    requireObjectField(body, 'traits');
  },
  alias(body) {
    if (typeof body.previousId !== 'string') throw new HttpError(400, '"previousId" must be a text');
    requireText(body, 'userId');
  },
  'report-event'(body) {
    requireText(body, 'name');
    requireObjectField(body, 'properties');
    if (!Object.values(body.properties).every((v) => typeof v === 'string')) {
      throw new HttpError(400, '"properties" must map names to texts');
    }
  },
  'report-error'(body) {
    requireObjectField(body, 'error');
    if (typeof body.error.domain !== 'string' || !Number.isInteger(body.error.code)) {
      throw new HttpError(400, '"error" must have a text "domain" and a whole-number "code"');
    }
    requireObjectField(body, 'properties');
    if (!Array.isArray(body.attachments)) throw new HttpError(400, '"attachments" must be a list');
    for (const a of body.attachments) {
      if (!isObject(a) || typeof a.name !== 'string' || typeof a.text !== 'string') {
        throw new HttpError(400, 'each attachment needs a text "name" and a text "text"');
      }
    }
  },
};

class AnalyticsRecorder {
  constructor({ writeKey = WRITE_KEY, appSecret = APP_SECRET, limit = DEFAULT_LIMIT } = {}) {
    this.writeKey = writeKey;
    this.appSecret = appSecret;
    this.limit = limit;
    this.calls = [];
    this.seq = 0;
    this.offline = { on: false, mode: '503' };
  }

  static isRecordedPath(path) {
    return path.startsWith(ANALYTICS_PREFIX + '/') || path.startsWith(REPORTS_PREFIX + '/');
  }

  setOffline(on, mode = '503') {
    if (typeof on !== 'boolean') throw new HttpError(400, '"on" must be true or false');
    if (!OFFLINE_MODES.has(mode)) throw new HttpError(400, '"mode" must be "503" or "drop"');
    this.offline = { on, mode };
    return this.offline;
  }

  add(entry) {
    const call = { seq: ++this.seq, time: new Date().toISOString(), ...entry };
    this.calls.push(call);
    if (this.calls.length > this.limit) this.calls.splice(0, this.calls.length - this.limit);
    return call;
  }

  // The credentials of a call of that kind, as they are recorded.
  credentials(kind, headers) {
    if (kind.startsWith('report-')) {
      const secret = headers[APP_SECRET_HEADER];
      return { app_secret: { present: secret !== undefined, valid: secret === this.appSecret } };
    }
    return { auth: describeBasic(headers.authorization, this.writeKey) };
  }

  // Checks and records one call; answers the status to reply with and, for a
  // refused call, the error text.
  receive(kind, ctx) {
    const entry = {
      kind,
      method: ctx.method,
      path: ctx.path,
      content_type: ctx.req.headers['content-type'] || null,
      ...this.credentials(kind, ctx.req.headers),
      body: ctx.body,
    };
    const authorized = entry.auth ? entry.auth.valid : entry.app_secret.valid;
    if (!authorized) {
      this.add({ ...entry, accepted: false, status: 401 });
      return { status: 401, error: kind.startsWith('report-') ? 'invalid app secret' : 'invalid write key' };
    }
    try {
      if (!isObject(ctx.body)) throw new HttpError(400, 'expected a JSON object');
      CHECKS[kind](ctx.body);
    } catch (err) {
      if (!(err instanceof HttpError)) throw err;
      this.add({ ...entry, accepted: false, status: err.status });
      return { status: err.status, error: err.message };
    }
    this.add({ ...entry, accepted: true, status: 200 });
    return { status: 200 };
  }

  // A call refused by the offline switch, before its body was read.
  refuse(kind, ctx, status) {
    this.add({
      kind,
      method: ctx.method,
      path: ctx.path,
      content_type: ctx.req.headers['content-type'] || null,
      ...this.credentials(kind, ctx.req.headers),
      accepted: false,
      status,
    });
  }

  list({ kind } = {}) {
    return this.calls.filter((c) => kind === undefined || c.kind === kind);
  }

  clear() {
    const cleared = this.calls.length;
    this.calls = [];
    return cleared;
  }
}

// The kind of call a path names, or null.
function kindOfPath(path) {
  for (const kind of ['track', 'identify', 'alias']) {
    if (path === `${ANALYTICS_PREFIX}/${kind}`) return kind;
  }
  if (path === `${REPORTS_PREFIX}/events`) return 'report-event';
  if (path === `${REPORTS_PREFIX}/errors`) return 'report-error';
  return null;
}

module.exports = {
  AnalyticsRecorder,
  describeBasic,
  kindOfPath,
  WRITE_KEY,
  APP_SECRET,
  ANALYTICS_PREFIX,
  REPORTS_PREFIX,
  APP_SECRET_HEADER,
};
