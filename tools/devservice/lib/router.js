'use strict';

// A small request router for the dev service's REST API.
//
// Routes are registered as method + path pattern ("/api/v4/items/:id"). A
// handler receives one context object and either returns a value (sent as a
// 200 JSON reply), or answers itself through ctx.json()/ctx.send(), or throws
// an HttpError. Hooks registered with use() run before route matching and may
// answer a request on their own (fault injection uses this); hooks registered
// with onBody() see the parsed body of a matched route before its handler.

const DEFAULT_BODY_LIMIT = 1024 * 1024;

// The reply is {"error": message, ...extra}, unless options.body gives the
// whole JSON reply instead (for endpoints whose error shape is fixed).
class HttpError extends Error {
  constructor(status, message, extra, options = {}) {
    super(message);
    this.status = status;
    this.extra = extra;
    this.body = options.body;
  }
}

function sendJson(res, status, value, headers) {
  const body = Buffer.from(JSON.stringify(value) + '\n', 'utf8');
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': body.length,
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(body);
}

function sendError(res, status, message, extra, headers) {
  sendJson(res, status, { error: message, ...extra }, headers);
}

// Turns "/api/v4/items/:id" into a matcher. A final "*name" segment captures
// the rest of the path (possibly empty, slashes kept).
function compilePattern(pattern) {
  if (typeof pattern !== 'string' || !pattern.startsWith('/')) {
    throw new Error(`route pattern must start with "/": ${pattern}`);
  }
  const names = [];
  const parts = pattern.split('/').slice(1).map((segment, index, all) => {
    if (segment.startsWith(':')) {
      names.push(segment.slice(1));
      return '/([^/]+)';
    }
    if (segment.startsWith('*')) {
      if (index !== all.length - 1) {
        throw new Error(`"*" must be the last segment: ${pattern}`);
      }
      names.push(segment.slice(1) || 'rest');
      return '(?:/(.*))?';
    }
    return '/' + segment.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  });
  const regex = new RegExp('^' + (parts.join('') || '/') + '$');
  return (path) => {
    const m = regex.exec(path);
    if (!m) return null;
    const params = {};
    names.forEach((name, i) => {
      const raw = m[i + 1] === undefined ? '' : m[i + 1];
      try {
        params[name] = decodeURIComponent(raw);
      } catch {
        throw new HttpError(400, 'bad path encoding');
      }
    });
    return params;
  };
}

// Reads the whole request body, refusing more than `limit` bytes with 413.
function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    if (Number.isFinite(declared) && declared > limit) {
      reject(new HttpError(413, 'body too large', { limit }));
      return;
    }
    const chunks = [];
    let size = 0;
    let failed = false;
    req.on('data', (chunk) => {
      if (failed) return;
      size += chunk.length;
      if (size > limit) {
        failed = true;
        reject(new HttpError(413, 'body too large', { limit }));
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => {
      if (!failed) resolve(Buffer.concat(chunks));
    });
    req.on('error', (err) => {
      if (!failed) {
        failed = true;
        reject(err);
      }
    });
  });
}

// Body modes a route can ask for:
//   'json'   (default) parsed JSON; an empty body gives null
//   'form'   application/x-www-form-urlencoded as a plain object
//   'raw'    a Buffer
//   'stream' nothing is read; the handler reads ctx.req itself
async function parseBody(req, mode, limit) {
  if (mode === 'stream') return undefined;
  const buffer = await readBody(req, limit);
  if (mode === 'raw') return buffer;
  const text = buffer.toString('utf8');
  if (mode === 'form') {
    return Object.fromEntries(new URLSearchParams(text));
  }
  if (text.trim() === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, 'invalid JSON body');
  }
}

class Router {
  constructor({ log = () => {}, bodyLimit = DEFAULT_BODY_LIMIT } = {}) {
    this.log = log;
    this.bodyLimit = bodyLimit;
    this.routes = [];
    this.hooks = [];
    this.bodyHooks = [];
    this.handle = this.handle.bind(this);
  }

  // options: { body: 'json'|'form'|'raw'|'stream', limit: bytes }
  route(method, pattern, handler, options = {}) {
    this.routes.push({
      method: method.toUpperCase(),
      pattern,
      match: compilePattern(pattern),
      handler,
      body: options.body || 'json',
      limit: options.limit || this.bodyLimit,
    });
    return this;
  }

  get(pattern, handler, options) { return this.route('GET', pattern, handler, options); }
  post(pattern, handler, options) { return this.route('POST', pattern, handler, options); }
  put(pattern, handler, options) { return this.route('PUT', pattern, handler, options); }
  patch(pattern, handler, options) { return this.route('PATCH', pattern, handler, options); }
  delete(pattern, handler, options) { return this.route('DELETE', pattern, handler, options); }

  // hook(ctx) runs for every request before routing; returning true means it
  // has taken care of the request (answered it or dropped the connection).
  use(hook) {
    this.hooks.push(hook);
    return this;
  }

  // hook(ctx) runs once a route matched and its body was parsed (ctx.body is
  // set), right before the handler. It only observes; its return is ignored.
  onBody(hook) {
    this.bodyHooks.push(hook);
    return this;
  }

  // Finds the route for method + path. Returns { route, params }, or
  // { allowed: [...] } when the path exists under other methods only.
  find(method, path) {
    const allowed = new Set();
    const lookup = method === 'HEAD' ? 'GET' : method;
    for (const route of this.routes) {
      const params = route.match(path);
      if (!params) continue;
      if (route.method === lookup) return { route, params };
      allowed.add(route.method);
    }
    return { allowed: [...allowed] };
  }

  async handle(req, res) {
    const started = process.hrtime.bigint();
    const method = req.method.toUpperCase();
    let url;
    try {
      url = new URL(req.url, 'http://localhost');
    } catch {
      url = null;
    }
    const path = url ? url.pathname : req.url;

    res.on('close', () => {
      const ms = Number(process.hrtime.bigint() - started) / 1e6;
      const status = res.writableFinished ? res.statusCode : 'dropped';
      this.log(`api ${method} ${path} ${status} ${ms.toFixed(1)}ms`);
    });

    if (!url) {
      sendError(res, 400, 'bad request target');
      return;
    }

    const ctx = {
      req,
      res,
      method,
      path,
      url,
      query: url.searchParams,
      params: {},
      body: undefined,
      json: (status, value, headers) => sendJson(res, status, value, headers),
      error: (status, message, extra) => sendError(res, status, message, extra),
      send: (status, body, headers) => {
        res.writeHead(status, headers);
        res.end(body);
      },
    };

    try {
      for (const hook of this.hooks) {
        if (await hook(ctx)) return;
      }
      const found = this.find(method, path);
      if (!found.route) {
        if (found.allowed.length) {
          sendError(res, 405, 'method not allowed', undefined, { Allow: found.allowed.join(', ') });
        } else {
          sendError(res, 404, 'not found');
        }
        return;
      }
      ctx.params = found.params;
      ctx.body = await parseBody(req, found.route.body, found.route.limit);
      ctx.bodyMode = found.route.body;
      for (const hook of this.bodyHooks) hook(ctx);
      const result = await found.route.handler(ctx);
      if (!res.headersSent && !res.destroyed) {
        if (result === undefined) {
          res.writeHead(204);
          res.end();
        } else {
          sendJson(res, 200, result);
        }
      }
    } catch (err) {
      this.fail(res, err, method, path);
    }
  }

  fail(res, err, method, path) {
    if (res.headersSent || res.destroyed) {
      this.log(`api ${method} ${path} error after reply: ${err && err.stack}`);
      res.destroy();
      return;
    }
    if (err instanceof HttpError) {
      // The rest of a refused body is read and dropped by Node after the
      // reply, so the client gets to finish sending and sees the answer.
      if (err.body !== undefined) sendJson(res, err.status, err.body);
      else sendError(res, err.status, err.message, err.extra);
      return;
    }
    this.log(`api ${method} ${path} internal error: ${err && err.stack}`);
    sendError(res, 500, 'internal error');
  }
}

module.exports = { Router, HttpError, sendJson, sendError, compilePattern, readBody, DEFAULT_BODY_LIMIT };
