'use strict';

// The push channel, held to the real protocol by the official pusher-js
// client (run in Node with the WebSocket transport only), plus raw WebSocket
// checks of the refusals a well-behaved client never provokes.

const { describe, test, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const WebSocket = require('ws');
const Pusher = require('pusher-js');
const { startServer, request, tempDir, withTimeout, newUser, asUser } = require('./helpers');

const WAIT_MS = 5000;

// Resolves with the first call of `bind(callback)`, or fails after WAIT_MS.
function once(bind, what) {
  return withTimeout(new Promise((resolve) => bind(resolve)), WAIT_MS, what);
}

// Polls until check() answers something truthy.
async function until(check, what) {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe('push channel', { timeout: 60000 }, () => {
  let server;
  let api;
  let port;
  const clients = [];
  const sockets = [];
  const call = (method, urlPath, opts) => request(api, method, urlPath, opts);

  before(async () => {
    server = await startServer(null, ['--state', tempDir()]);
    api = server.info.api;
    port = Number(new URL(api).port);
  });
  after(async () => {
    if (server) await server.stop();
  });
  afterEach(async () => {
    while (clients.length) clients.pop().disconnect();
    while (sockets.length) sockets.pop().terminate();
    await until(async () => (await call('GET', '/__test/push/connections')).body.connections.length === 0,
      'connections to end');
  });

  // A pusher-js client configured as the settings answer says, authorising
  // through the service with the user's access token.
  function pusherFor(token) {
    const client = new Pusher('devkey', {
      cluster: 'local',
      wsHost: '127.0.0.1',
      wsPort: port,
      forceTLS: false,
      enabledTransports: ['ws'],
      disableStats: true,
      channelAuthorization: {
        endpoint: `${api}/api/v4/pusher/auth`,
        transport: 'ajax',
        headers: { authorization: token },
      },
    });
    clients.push(client);
    return client;
  }

  async function connected(client) {
    if (client.connection.state !== 'connected') {
      await once((resolve) => client.connection.bind('connected', resolve), 'pusher-js to connect');
    }
    return client.connection.socket_id;
  }

  async function subscribed(client, name) {
    const channel = client.subscribe(name);
    await withTimeout(new Promise((resolve, reject) => {
      channel.bind('pusher:subscription_succeeded', resolve);
      channel.bind('pusher:subscription_error', (e) => reject(new Error(`refused: ${JSON.stringify(e)}`)));
    }), WAIT_MS, `subscription to ${name}`);
    return channel;
  }

  // A raw protocol client: resolves with { ws, messages, next(event) }.
  async function rawClient(query = 'protocol=7&client=test&version=1', key = 'devkey') {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/app/${key}?${query}`);
    sockets.push(ws);
    const messages = [];
    const waiters = [];
    ws.on('message', (raw) => {
      const message = JSON.parse(raw.toString());
      messages.push(message);
      for (const w of [...waiters]) {
        if (w.event === message.event) {
          waiters.splice(waiters.indexOf(w), 1);
          w.resolve(message);
        }
      }
    });
    const closed = new Promise((resolve) => ws.on('close', (code) => resolve(code)));
    const next = (event) => {
      const seen = messages.find((m) => m.event === event && !m.taken);
      if (seen) {
        seen.taken = true;
        return Promise.resolve(seen);
      }
      return withTimeout(new Promise((resolve) => waiters.push({ event, resolve })), WAIT_MS, `raw ${event}`);
    };
    return { ws, messages, next, closed, send: (m) => ws.send(JSON.stringify(m)) };
  }

  test('pusher-js connects, subscribes to its private channel and receives a triggered event', async () => {
    const user = await newUser(api);
    const client = pusherFor(user.access_token);
    const socketId = await connected(client);
    assert.match(socketId, /^\d+\.\d+$/);

    const channelName = `private-user-${user.id}`;
    const channel = await subscribed(client, channelName);
    const received = once((resolve) => channel.bind('item_create', resolve), 'item_create');
    const payload = { slug: 'abc', name: 'shot.png', items_count: 3 };
    const trigger = await call('POST', '/__test/push', { body: { channel: channelName, event: 'item_create', data: payload } });
    assert.deepEqual(trigger.body, { delivered: 1 });
    assert.deepEqual(await received, payload);

    const { connections } = (await call('GET', '/__test/push/connections')).body;
    assert.equal(connections.length, 1);
    assert.equal(connections[0].socket_id, socketId);
    assert.equal(connections[0].protocol, 7);
    assert.equal(connections[0].client, 'js');
    assert.deepEqual(connections[0].channels, [channelName]);
  });

  test('another user\'s channel is refused by the auth endpoint and gets no events', async () => {
    const owner = await newUser(api);
    const intruder = await newUser(api);
    const client = pusherFor(intruder.access_token);
    await connected(client);

    const name = `private-user-${owner.id}`;
    const channel = client.subscribe(name);
    const error = await once((resolve) => channel.bind('pusher:subscription_error', resolve), 'subscription error');
    assert.equal(error.status, 403);
    const delivered = await call('POST', '/__test/push', { body: { channel: name, event: 'item_delete', data: {} } });
    assert.deepEqual(delivered.body, { delivered: 0 });

    // The endpoint itself: the account token is required and checked.
    const socket_id = client.connection.socket_id;
    const anonymous = await call('POST', '/api/v4/pusher/auth', { body: { socket_id, channel_name: name } });
    assert.equal(anonymous.status, 401);
    const as = asUser(api, intruder.access_token);
    assert.equal((await as('POST', '/api/v4/pusher/auth', { body: { socket_id: 'x', channel_name: name } })).status, 400);
    const own = await as('POST', '/api/v4/pusher/auth', {
      body: { socket_id, channel_name: `private-user-${intruder.id}` },
    });
    assert.equal(own.status, 200);
    assert.match(own.body.auth, /^devkey:[0-9a-f]{64}$/);
    // Signatures never reach the service's log.
    assert.ok(!server.stderr().includes(own.body.auth.split(':')[1]));
  });

  test('ping and pong both ways', async () => {
    const user = await newUser(api);
    const client = pusherFor(user.access_token);
    const socketId = await connected(client);
    const connection = client.connection.connection;

    const pong = once((resolve) => connection.bind('pong', resolve), 'pong from the service');
    connection.send_event('pusher:ping', {});
    await pong;

    assert.deepEqual((await call('POST', '/__test/push/ping')).body, { pinged: 1 });
    const mine = await until(async () => {
      const { connections } = (await call('GET', '/__test/push/connections')).body;
      const found = connections.find((c) => c.socket_id === socketId);
      return found && found.pongs_received === 1 ? found : null;
    }, 'pong from pusher-js');
    assert.equal(mine.pings_received, 1);
  });

  test('after disconnect-all pusher-js reconnects and subscribes again', async () => {
    const user = await newUser(api);
    const client = pusherFor(user.access_token);
    const first = await connected(client);
    const name = `private-user-${user.id}`;
    const channel = await subscribed(client, name);

    const again = once((resolve) => channel.bind('pusher:subscription_succeeded', resolve), 'resubscription');
    assert.deepEqual((await call('POST', '/__test/push/disconnect-all', { body: {} })).body, { closed: 1 });
    await again;
    assert.notEqual(client.connection.socket_id, first);

    const received = once((resolve) => channel.bind('user_update', resolve), 'event after reconnect');
    await call('POST', '/__test/push', { body: { channel: name, event: 'user_update', data: '{"confirmed":1}' } });
    assert.deepEqual(await received, { confirmed: 1 });
  });

  test('raw protocol: forged or borrowed signatures, unknown keys and old protocols are refused', async () => {
    const user = await newUser(api);
    const as = asUser(api, user.access_token);
    const name = `private-user-${user.id}`;

    const a = await rawClient();
    const established = await a.next('pusher:connection_established');
    const { socket_id: socketA, activity_timeout } = JSON.parse(established.data);
    assert.equal(activity_timeout, 120);

    // A signature made for another connection does not open this one.
    const b = await rawClient();
    const { socket_id: socketB } = JSON.parse((await b.next('pusher:connection_established')).data);
    const forB = (await as('POST', '/api/v4/pusher/auth', { body: { socket_id: socketB, channel_name: name } })).body.auth;
    a.send({ event: 'pusher:subscribe', data: { channel: name, auth: forB } });
    const refused = await a.next('pusher:error');
    assert.equal(refused.data.code, null);
    assert.match(refused.data.message, /^Invalid signature/);
    assert.ok(!refused.data.message.includes(forB.split(':')[1]));
    a.send({ event: 'pusher:subscribe', data: { channel: name, auth: 'devkey:00' } });
    await a.next('pusher:error');

    // The right one does, on the same connection; form bodies are accepted too.
    const form = await as('POST', '/api/v4/pusher/auth', {
      raw: `socket_id=${socketA}&channel_name=${encodeURIComponent(name)}`,
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
    });
    a.send({ event: 'pusher:subscribe', data: { channel: name, auth: form.body.auth } });
    const ok = await a.next('pusher_internal:subscription_succeeded');
    assert.equal(ok.channel, name);
    assert.equal(a.ws.readyState, WebSocket.OPEN);

    // Triggered data arrives as a JSON text, as the protocol has it.
    await call('POST', '/__test/push', { body: { channel: name, event: 'notification', data: { id: 'n1' } } });
    const event = await a.next('notification');
    assert.equal(typeof event.data, 'string');
    assert.deepEqual(JSON.parse(event.data), { id: 'n1' });

    const wrongKey = await rawClient('protocol=7', 'otherkey');
    assert.equal((await wrongKey.next('pusher:error')).data.code, 4001);
    assert.equal(await withTimeout(wrongKey.closed, WAIT_MS, 'close 4001'), 4001);
    const old = await rawClient('protocol=4');
    assert.equal(await withTimeout(old.closed, WAIT_MS, 'close 4007'), 4007);

    // Bad hook requests are refused before anything is sent.
    assert.equal((await call('POST', '/__test/push', { body: { channel: name } })).status, 400);
    assert.equal((await call('POST', '/__test/push/disconnect-all', { body: { code: 1000 } })).status, 400);
  });

  test('a cut connection is dropped from the list; stopping the service closes open sockets at once', async () => {
    const state = tempDir(null);
    const own = await startServer(null, ['--state', state]);
    try {
      const ownPort = Number(new URL(own.info.api).port);
      const ws = new WebSocket(`ws://127.0.0.1:${ownPort}/app/devkey?protocol=7`);
      const closed = new Promise((resolve) => ws.on('close', (code) => resolve(code)));
      ws.on('error', () => {});
      await withTimeout(new Promise((resolve) => ws.once('message', resolve)), WAIT_MS, 'established');
      const res = await request(own.info.api, 'POST', '/__test/push/disconnect-all', { body: { terminate: true } });
      assert.deepEqual(res.body, { closed: 1 });
      await withTimeout(closed, WAIT_MS, 'terminated socket to close');

      const open = new WebSocket(`ws://127.0.0.1:${ownPort}/app/devkey?protocol=7`);
      const goingAway = new Promise((resolve) => open.on('close', (code) => resolve(code)));
      open.on('error', () => {});
      await withTimeout(new Promise((resolve) => open.once('message', resolve)), WAIT_MS, 'established');
      const started = Date.now();
      const exit = await own.stop();
      assert.equal(exit.code, 0);
      assert.ok(Date.now() - started < 1500, 'stopped without waiting for the shutdown limit');
      assert.equal(await withTimeout(goingAway, WAIT_MS, 'going away'), 1001);
      assert.ok(!own.stderr().includes('shutdown took too long'));
    } finally {
      if (own.child.exitCode === null) own.child.kill('SIGKILL');
      require('node:fs').rmSync(state, { recursive: true, force: true });
    }
  });
});
