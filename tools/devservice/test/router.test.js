'use strict';

// lib/router.js in process, on a loopback server of its own.

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { Router, HttpError } = require('../lib/router');
const { listen, closeServer } = require('../lib/serve');
const { request } = require('./helpers');

describe('router', { timeout: 20000 }, () => {
  const logged = [];
  let server;
  let base;

  before(async () => {
    const router = new Router({ log: (line) => logged.push(line), bodyLimit: 64 });
    router.get('/items/:id', (ctx) => ({ id: ctx.params.id, q: ctx.query.get('q') }));
    router.get('/items/:id/parts/:part', (ctx) => ctx.params);
    router.get('/files/*path', (ctx) => ({ path: ctx.params.path }));
    router.post('/echo', (ctx) => ({ body: ctx.body }));
    router.post('/form', (ctx) => ctx.body, { body: 'form' });
    router.post('/raw', (ctx) => ({ size: ctx.body.length, first: ctx.body[0] }), { body: 'raw', limit: 8 });
    router.post('/big', (ctx) => ({ size: JSON.stringify(ctx.body).length }), { limit: 4096 });
    router.delete('/items/:id', () => undefined);
    router.get('/teapot', () => {
      throw new HttpError(418, 'short and stout', { retry: false });
    });
    router.get('/fixed', () => {
      throw new HttpError(401, 'not shown', { not: 'shown' }, { body: { errors: ['Authentication required'] } });
    });
    router.get('/boom', () => {
      throw new Error('secret detail');
    });
    router.use((ctx) => {
      if (ctx.path !== '/hooked') return false;
      ctx.json(202, { hooked: true });
      return true;
    });
    server = http.createServer(router.handle);
    const { port } = await listen(server, 0, '127.0.0.1');
    base = `http://127.0.0.1:${port}`;
  });
  after(() => closeServer(server));

  test('matches patterns and decodes parameters', async () => {
    const cases = [
      ['/items/a%20b?q=x%26y', 200, { id: 'a b', q: 'x&y' }],
      ['/items/42/parts/7', 200, { id: '42', part: '7' }],
      ['/files/a/b/c.png', 200, { path: 'a/b/c.png' }],
      ['/files', 200, { path: '' }],
      ['/items', 404, { error: 'not found' }],
      ['/items/1/', 404, { error: 'not found' }],
      ['/items/%E0%A4%A', 400, { error: 'bad path encoding' }],
    ];
    for (const [url, status, body] of cases) {
      const res = await request(base, 'GET', url);
      assert.equal(res.status, status, url);
      assert.deepEqual(res.body, body, url);
    }
  });

  test('parses bodies by route mode and enforces the size limit', async () => {
    const cases = [
      ['/echo', '{"a":[1,2]}', 200, { body: { a: [1, 2] } }],
      ['/echo', '', 200, { body: null }],
      ['/echo', '{"a":', 400, { error: 'invalid JSON body' }],
      ['/echo', JSON.stringify({ pad: 'x'.repeat(100) }), 413, { error: 'body too large', limit: 64 }],
      ['/big', JSON.stringify({ pad: 'x'.repeat(100) }), 200, { size: 110 }],
      ['/form', 'user=dev%40example.test&code=1+2', 200, { user: 'dev@example.test', code: '1 2' }],
      ['/raw', Buffer.from([9, 0, 0]), 200, { size: 3, first: 9 }],
      ['/raw', Buffer.alloc(9), 413, { error: 'body too large', limit: 8 }],
    ];
    for (const [url, raw, status, body] of cases) {
      const res = await request(base, 'POST', url, { raw });
      assert.equal(res.status, status, `${url} ${raw.length}`);
      assert.deepEqual(res.body, body, `${url} ${raw.length}`);
    }
  });

  test('refuses an oversized body sent without a length', async () => {
    // Chunked upload: the limit has to be checked while reading.
    const stream = new ReadableStream({
      start(controller) {
        for (let i = 0; i < 4; i++) controller.enqueue(new TextEncoder().encode('"' + 'y'.repeat(30) + '"'));
        controller.close();
      },
    });
    const res = await fetch(base + '/echo', {
      method: 'POST', body: stream, duplex: 'half', signal: AbortSignal.timeout(5000),
    });
    assert.equal(res.status, 413);
  });

  test('turns handler outcomes into replies', async () => {
    const teapot = await request(base, 'GET', '/teapot');
    assert.equal(teapot.status, 418);
    assert.deepEqual(teapot.body, { error: 'short and stout', retry: false });

    const fixed = await request(base, 'GET', '/fixed');
    assert.equal(fixed.status, 401);
    assert.deepEqual(fixed.body, { errors: ['Authentication required'] }, 'a given body replaces the usual shape');

    const boom = await request(base, 'GET', '/boom');
    assert.equal(boom.status, 500);
    assert.deepEqual(boom.body, { error: 'internal error' }, 'no internals in the reply');
    assert.ok(logged.some((l) => l.includes('secret detail')), 'but they are logged');

    const gone = await request(base, 'DELETE', '/items/1');
    assert.equal(gone.status, 204);
    assert.equal(gone.body, '');

    const head = await request(base, 'HEAD', '/items/1');
    assert.equal(head.status, 200);
    assert.equal(head.body, '');

    const wrong = await request(base, 'PUT', '/items/1');
    assert.equal(wrong.status, 405);
    assert.equal(wrong.headers.get('allow'), 'GET, DELETE');

    const hooked = await request(base, 'GET', '/hooked');
    assert.equal(hooked.status, 202, 'hooks answer before routing');
    assert.ok(logged.some((l) => /^api GET \/hooked 202 /.test(l)));
  });
});
