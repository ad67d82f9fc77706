'use strict';

// The push channel (lib/pusher.js) on the API server, its channel
// authorisation and the hooks tests drive it with:
//
//   WebSocket /app/:key                      the Pusher protocol, version 7
//   POST /api/v4/pusher/auth                 {"socket_id", "channel_name"} (JSON or form)
//                                            -> {"auth": "<key>:<signature>"}; needs the access
//                                            token; only the user's own channel "private-user-<id>"
//   POST /__test/push {"channel", "event", "data"}
//                                            -> {"delivered": n}: the event to the channel's subscribers
//   POST /__test/push/disconnect-all {"terminate"?, "code"?}
//                                            -> {"closed": n}: every connection ended
//   POST /__test/push/ping                   -> {"pinged": n}: pusher:ping to every connection
//   GET  /__test/push/connections            -> {"connections": [...]}
//
// The push object is also service.push, so that other routes can trigger
// events (service.push.trigger(channel, event, data)).

const { HttpError } = require('../lib/router');
const { PushChannels } = require('../lib/pusher');

function invalid(message) {
  return new HttpError(400, message);
}

// The auth request's fields from a JSON or a form body (pusher clients send
// a form by default).
function authFields(ctx) {
  const type = String(ctx.req.headers['content-type'] || '');
  const text = Buffer.isBuffer(ctx.body) ? ctx.body.toString('utf8') : '';
  if (type.includes('json')) {
    let body;
    try {
      body = text.trim() === '' ? null : JSON.parse(text);
    } catch {
      throw invalid('invalid JSON body');
    }
    if (body === null || typeof body !== 'object' || Array.isArray(body)) throw invalid('expected a JSON object');
    return { socketId: body.socket_id, channel: body.channel_name };
  }
  const form = new URLSearchParams(text);
  return { socketId: form.get('socket_id'), channel: form.get('channel_name') };
}

function requireObject(body, { allowEmpty = false } = {}) {
  if (body === null && allowEmpty) return {};
  if (body === null || typeof body !== 'object' || Array.isArray(body)) throw invalid('expected a JSON object');
  return body;
}

// service.server and service.stop are set by server.js after the routes are
// registered: attach to the server when it is set, and end the push
// connections before the service stops (upgraded sockets would otherwise
// hold the HTTP server open).
function hookService(service, push) {
  let server = service.server;
  let stop = service.stop;
  if (server) push.attach(server);
  Object.defineProperty(service, 'server', {
    enumerable: true,
    configurable: true,
    get: () => server,
    set: (value) => {
      server = value;
      if (value) push.attach(value);
    },
  });
  Object.defineProperty(service, 'stop', {
    enumerable: true,
    configurable: true,
    get: () => stop,
    set: (value) => {
      stop = typeof value === 'function'
        ? (...args) => {
            push.close();
            return value(...args);
          }
        : value;
    },
  });
}

module.exports = function registerPusher(router, service) {
  const push = new PushChannels({ log: service.log });
  service.push = push;
  hookService(service, push);

  router.post(
    '/api/v4/pusher/auth',
    (ctx) => {
      const user = service.auth.requireUser(ctx.req);
      const { socketId, channel } = authFields(ctx);
      if (!PushChannels.isSocketId(socketId)) throw invalid('"socket_id" must look like "123.456"');
      if (!PushChannels.isChannelName(channel)) throw invalid('"channel_name" must be a channel name');
      if (channel !== `private-user-${user.id}`) {
        service.log(`push auth refused for user ${user.id}: ${channel}`);
        throw new HttpError(403, 'not your channel');
      }
      return { auth: push.signature(socketId, channel) };
    },
    { body: 'raw', limit: 16 * 1024 },
  );

  router.post('/__test/push', (ctx) => {
    const { channel, event, data } = requireObject(ctx.body);
    if (!PushChannels.isChannelName(channel)) throw invalid('"channel" must be a channel name');
    if (typeof event !== 'string' || event === '' || event.length > 200) throw invalid('"event" must be a name');
    return { delivered: push.trigger(channel, event, data) };
  });

  router.post('/__test/push/disconnect-all', (ctx) => {
    const { terminate = false, code = 4200 } = requireObject(ctx.body, { allowEmpty: true });
    if (typeof terminate !== 'boolean') throw invalid('"terminate" must be a boolean');
    if (!Number.isInteger(code) || code < 4000 || code > 4999) throw invalid('"code" must be from 4000 to 4999');
    return { closed: push.disconnectAll({ terminate, code }) };
  });

  router.post('/__test/push/ping', () => ({ pinged: push.pingAll() }));

  router.get('/__test/push/connections', () => ({ connections: push.list() }));
};
