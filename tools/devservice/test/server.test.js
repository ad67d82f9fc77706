'use strict';

// server.js as a process: command line, listening line, error replies,
// failing starts, state across restarts and stopping.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { PutObjectCommand, GetObjectCommand } = require('@aws-sdk/client-s3');
const { startServer, runFailing, request, tempDir, withTimeout, s3Client } = require('./helpers');

// Each test has its own limit: process starts are slow on a loaded machine,
// and a limit on a whole suite adds them up.
const TEST_LIMIT = { timeout: 30000 };

function portOf(url) {
  return Number(new URL(url).port);
}

function occupyPort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

async function freePort() {
  const server = await occupyPort();
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function canConnect(port) {
  return withTimeout(
    new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1');
      socket.once('connect', () => {
        socket.destroy();
        resolve(true);
      });
      socket.once('error', () => resolve(false));
    }),
    2000,
    'connect probe',
  );
}

describe('server process', () => {
  test('creates a missing state folder and prints exactly one listening line', TEST_LIMIT, async (t) => {
    const cwd = tempDir(t);
    const server = await startServer(t, ['--state', 'nested/state'], { cwd });
    const state = path.join(cwd, 'nested', 'state');

    assert.match(
      server.line,
      /^\{"event":"listening","api":"http:\/\/127\.0\.0\.1:\d+","s3":"http:\/\/127\.0\.0\.1:\d+","bucket":"kivra-uploads","state":"[^"]+"\}$/,
    );
    assert.equal(server.info.state, state, 'state is printed as an absolute path');
    assert.notEqual(portOf(server.info.api), portOf(server.info.s3));
    assert.ok(fs.statSync(path.join(state, 'data')).isDirectory());
    assert.ok(fs.statSync(path.join(state, 's3', 'kivra-uploads')).isDirectory());

    const health = await request(server.info.api, 'GET', '/health');
    assert.equal(health.status, 200);
    assert.deepEqual(health.body, { status: 'ok', s3: server.info.s3 });

    const { code } = await server.stop();
    assert.equal(code, 0);
    assert.equal(server.stdout(), server.line + '\n', 'nothing else is written to stdout');
    assert.match(server.stderr(), /api GET \/health 200/, 'requests are logged on stderr');
  });

  test('uses the ports it is given', TEST_LIMIT, async (t) => {
    const [apiPort, s3Port] = [await freePort(), await freePort()];
    const server = await startServer(t, [
      `--state=${tempDir(t)}`, '--host', '127.0.0.1', '--api-port', String(apiPort), '--s3-port', String(s3Port),
    ]);
    assert.equal(server.info.api, `http://127.0.0.1:${apiPort}`);
    assert.equal(server.info.s3, `http://127.0.0.1:${s3Port}`);
  });

  test('answers errors as JSON', TEST_LIMIT, async (t) => {
    const server = await startServer(t, ['--state', tempDir(t)]);
    const cases = [
      { name: 'unknown path', method: 'GET', path: '/api/v4/nothing', status: 404, error: 'not found' },
      { name: 'query does not make a path known', method: 'GET', path: '/nothing?x=1', status: 404, error: 'not found' },
      { name: 'malformed JSON', method: 'POST', path: '/__test/fail-next', raw: '{"path": ', status: 400, error: 'invalid JSON body' },
      { name: 'wrong method on a known path', method: 'DELETE', path: '/health', status: 405, error: 'method not allowed' },
      { name: 'body over the size limit', method: 'POST', path: '/__test/fail-next', raw: 'x'.repeat(2 * 1024 * 1024), status: 413, error: 'body too large' },
    ];
    for (const c of cases) {
      const res = await request(server.info.api, c.method, c.path, { raw: c.raw });
      assert.equal(res.status, c.status, c.name);
      assert.match(res.headers.get('content-type'), /^application\/json/, c.name);
      assert.equal(res.body.error, c.error, c.name);
    }
    // The service still answers after all of that.
    assert.equal((await request(server.info.api, 'GET', '/health')).status, 200);
  });

  test('refuses bad command lines without listening', TEST_LIMIT, async (t) => {
    const state = tempDir(t);
    const cases = [
      { name: 'no state', args: [], message: /--state/ },
      { name: 'state without value', args: ['--state'], message: /needs a value/ },
      { name: 'non-loopback host', args: ['--state', state, '--host', '0.0.0.0'], message: /loopback/ },
      { name: 'port out of range', args: ['--state', state, '--api-port', '70000'], message: /port/ },
      { name: 'port not a number', args: ['--state', state, '--s3-port', 'abc'], message: /port/ },
      { name: 'unknown option', args: ['--state', state, '--verbose'], message: /unknown argument/ },
    ];
    await Promise.all(
      cases.map(async (c) => {
        const res = await runFailing(c.args);
        assert.equal(res.code, 2, c.name);
        assert.equal(res.stdout, '', c.name);
        assert.match(res.stderr, c.message, c.name);
      }),
    );
  });

  test('exits 1 without a listening line when a port is taken', TEST_LIMIT, async (t) => {
    const taken = await occupyPort();
    t.after(() => taken.close());
    const port = String(taken.address().port);
    for (const flag of ['--api-port', '--s3-port']) {
      const res = await runFailing(['--state', tempDir(t), flag, port]);
      assert.equal(res.code, 1, flag);
      assert.equal(res.stdout, '', flag);
      assert.match(res.stderr, /EADDRINUSE/, flag);
    }
  });

  test('keeps documents and objects across a restart', TEST_LIMIT, async (t) => {
    const state = tempDir(t);
    const doc = { user: 'dev@example.test', quota: 1024, tags: ['a', 'ö'] };
    const bytes = Buffer.from([0, 255, 1, 254, 13, 10, 0]);

    const first = await startServer(t, ['--state', state]);
    assert.equal((await request(first.info.api, 'PUT', '/__test/store/account', { body: doc })).status, 200);
    await s3Client(first.info).send(
      new PutObjectCommand({ Bucket: first.info.bucket, Key: 'kept/shot.png', Body: bytes }),
    );
    assert.equal((await first.stop()).code, 0);

    const second = await startServer(t, ['--state', state]);
    const got = await request(second.info.api, 'GET', '/__test/store/account');
    assert.equal(got.status, 200);
    assert.deepEqual(got.body.value, doc);
    const obj = await s3Client(second.info).send(
      new GetObjectCommand({ Bucket: second.info.bucket, Key: 'kept/shot.png' }),
    );
    assert.deepEqual(Buffer.from(await obj.Body.transformToByteArray()), bytes);
  });
});

describe('stopping', () => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    test(`${signal} closes both servers and exits 0 within 2 s, even with a request in flight`, TEST_LIMIT, async (t) => {
      const server = await startServer(t, ['--state', tempDir(t)]);
      const apiPort = portOf(server.info.api);
      const s3Port = portOf(server.info.s3);

      // An idle keep-alive connection, and a request whose body never ends.
      await request(server.info.api, 'GET', '/health');
      const stuck = net.connect(apiPort, '127.0.0.1');
      stuck.on('error', () => {});
      t.after(() => stuck.destroy());
      await withTimeout(new Promise((r) => stuck.once('connect', r)), 2000, 'stuck connect');
      stuck.write('POST /__test/fail-next HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{"pa');
      await new Promise((r) => setTimeout(r, 200));

      const before = Date.now();
      const { code, signal: by } = await server.stop(signal);
      const took = Date.now() - before;
      assert.equal(code, 0);
      assert.equal(by, null);
      assert.ok(took < 2000, `took ${took} ms`);
      assert.doesNotMatch(server.stderr(), /took too long/, 'closed cleanly, not by the last-resort timer');
      assert.equal(await canConnect(apiPort), false, 'api port closed');
      assert.equal(await canConnect(s3Port), false, 's3 port closed');
    });
  }

  test('--exit-on-stdin-close stops when the parent closes stdin', TEST_LIMIT, async (t) => {
    const server = await startServer(t, ['--state', tempDir(t), '--exit-on-stdin-close'], { stdin: 'pipe' });
    assert.equal((await request(server.info.api, 'GET', '/health')).status, 200);
    const before = Date.now();
    server.child.stdin.end();
    const { code } = await withTimeout(server.exited, 5000, 'exit after stdin closed');
    assert.equal(code, 0);
    assert.ok(Date.now() - before < 2000);
  });
});
