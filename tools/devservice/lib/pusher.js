'use strict';

// The push channel: the Pusher Channels protocol (version 7) over WebSocket on
// the API server, at ws://<api host>:<port>/app/<app key>?protocol=7&...
//
//   server -> {"event":"pusher:connection_established","data":"{\"socket_id\":\"1.2\",\"activity_timeout\":120}"}
//   client -> {"event":"pusher:subscribe","data":{"channel":"private-user-7","auth":"devkey:<hex>"}}
//   server -> {"event":"pusher_internal:subscription_succeeded","channel":"private-user-7","data":"{}"}
//   server -> {"event":"item_create","channel":"private-user-7","data":"{...}"}   (a triggered event)
//   either -> {"event":"pusher:ping","data":{}}  answered by {"event":"pusher:pong","data":{}}
//
// Private channels ("private-...") need the auth value the auth endpoint
// signs: "<app key>:<HMAC-SHA256 hex of '<socket_id>:<channel>' with the app
// secret>". The secret is made at start, lives only in this object and is
// never logged; neither are auth values. Presence channels and client events
// are not offered. Refusals follow the protocol: pusher:error with code 4001
// (unknown app key) or 4007 (unsupported protocol) and a close with that
// code; a refused subscription gets pusher:error with code null and the
// connection stays open.

const crypto = require('node:crypto');
const { WebSocketServer } = require('ws');

const APP_KEY = 'devkey';
const ACTIVITY_TIMEOUT_S = 120;
const MAX_MESSAGE_BYTES = 64 * 1024;
const CLOSE_GRACE_MS = 250;
const PROTOCOLS = new Set([5, 6, 7]);
const CHANNEL_RE = /^[-a-zA-Z0-9_=@,.;]{1,200}$/;
const SOCKET_ID_RE = /^\d+\.\d+$/;

function hmacHex(secret, text) {
  return crypto.createHmac('sha256', secret).update(text).digest('hex');
}

// Equal texts without an early exit on the first difference.
function sameText(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

// A protocol message's "data": an object as it is, a JSON text parsed.
function dataObject(data) {
  if (data !== null && typeof data === 'object' && !Array.isArray(data)) return data;
  if (typeof data === 'string') {
    try {
      const parsed = JSON.parse(data);
      if (parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)) return parsed;
    } catch {
      // not JSON: no object
    }
  }
  return null;
}

class PushChannels {
  constructor({ log = () => {}, appKey = APP_KEY, secret = crypto.randomBytes(32).toString('hex') } = {}) {
    this.log = log;
    this.appKey = appKey;
    // Not enumerable, so that dumping this object never shows it.
    Object.defineProperty(this, 'secret', { value: secret, enumerable: false });
    this.connections = new Map(); // socket_id -> connection record
    this.server = null;
    this.wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
    this.onUpgrade = this.onUpgrade.bind(this);
  }

  // Serves the protocol on upgrade requests to /app/<key> of that server.
  attach(server) {
    this.server = server;
    server.on('upgrade', this.onUpgrade);
  }

  // The auth value of a private channel for one connection.
  signature(socketId, channel) {
    return `${this.appKey}:${hmacHex(this.secret, `${socketId}:${channel}`)}`;
  }

  static isSocketId(text) {
    return typeof text === 'string' && SOCKET_ID_RE.test(text);
  }

  static isChannelName(text) {
    return typeof text === 'string' && CHANNEL_RE.test(text);
  }

  onUpgrade(req, socket, head) {
    let url;
    try {
      url = new URL(req.url, 'http://localhost');
    } catch {
      url = null;
    }
    const match = url && /^\/app\/([^/]+)$/.exec(url.pathname);
    if (!match) {
      // Another module may serve upgrades on other paths.
      if (this.server && this.server.listenerCount('upgrade') > 1) return;
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    let key;
    try {
      key = decodeURIComponent(match[1]);
    } catch {
      key = null;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws, key, url.searchParams));
  }

  newSocketId() {
    for (;;) {
      const id = `${crypto.randomInt(1, 2 ** 31)}.${crypto.randomInt(1, 2 ** 31)}`;
      if (!this.connections.has(id)) return id;
    }
  }

  accept(ws, key, query) {
    ws.on('error', () => {}); // a broken peer only ends its own connection
    const protocol = Number(query.get('protocol'));
    if (key !== this.appKey) {
      this.refuse(ws, 4001, `App key ${key} not in this cluster`);
      return;
    }
    if (!PROTOCOLS.has(protocol)) {
      this.refuse(ws, 4007, 'Unsupported protocol version');
      return;
    }
    const conn = {
      ws,
      socketId: this.newSocketId(),
      protocol,
      client: query.get('client') || '',
      version: query.get('version') || '',
      channels: new Set(),
      pingsReceived: 0,
      pongsReceived: 0,
      connectedAt: new Date().toISOString(),
    };
    this.connections.set(conn.socketId, conn);
    this.log(`push connected ${conn.socketId} (${conn.client} ${conn.version}, protocol ${protocol})`);
    ws.on('close', (code) => {
      this.connections.delete(conn.socketId);
      this.log(`push closed ${conn.socketId} (${code})`);
    });
    ws.on('message', (raw, isBinary) => this.onMessage(conn, raw, isBinary));
    this.send(conn.ws, 'pusher:connection_established',
      JSON.stringify({ socket_id: conn.socketId, activity_timeout: ACTIVITY_TIMEOUT_S }));
  }

  refuse(ws, code, message) {
    this.log(`push refused a connection: ${code} ${message}`);
    this.send(ws, 'pusher:error', { code, message });
    ws.close(code, message);
  }

  send(ws, event, data, channel) {
    if (ws.readyState !== ws.OPEN) return false;
    const message = { event, data };
    if (channel !== undefined) message.channel = channel;
    ws.send(JSON.stringify(message));
    return true;
  }

  error(conn, message, channel) {
    const out = { event: 'pusher:error', data: { code: null, message } };
    if (channel !== undefined) out.channel = channel;
    if (conn.ws.readyState === conn.ws.OPEN) conn.ws.send(JSON.stringify(out));
  }

  onMessage(conn, raw, isBinary) {
    let message = null;
    if (!isBinary) {
      try {
        message = JSON.parse(raw.toString('utf8'));
      } catch {
        message = null;
      }
    }
    if (message === null || typeof message !== 'object' || typeof message.event !== 'string') {
      this.error(conn, 'Invalid message: expected a JSON object with an "event"');
      return;
    }
    const { event } = message;
    if (event === 'pusher:ping') {
      conn.pingsReceived += 1;
      this.send(conn.ws, 'pusher:pong', {});
    } else if (event === 'pusher:pong') {
      conn.pongsReceived += 1;
    } else if (event === 'pusher:subscribe') {
      this.subscribe(conn, dataObject(message.data));
    } else if (event === 'pusher:unsubscribe') {
      const data = dataObject(message.data);
      if (data && typeof data.channel === 'string') conn.channels.delete(data.channel);
    } else if (event.startsWith('client-')) {
      this.error(conn, 'Client events are not enabled for this app', message.channel);
    }
    // Other events are ignored, as the protocol allows.
  }

  subscribe(conn, data) {
    const channel = data && data.channel;
    if (!PushChannels.isChannelName(channel)) {
      this.error(conn, 'Invalid channel name');
      return;
    }
    if (channel.startsWith('presence-')) {
      this.error(conn, 'Presence channels are not offered by this service', channel);
      return;
    }
    if (channel.startsWith('private-')) {
      const given = typeof data.auth === 'string' ? data.auth : '';
      if (!sameText(given, this.signature(conn.socketId, channel))) {
        this.log(`push subscribe ${conn.socketId} ${channel} refused: invalid signature`);
        this.error(conn, `Invalid signature: Expected HMAC SHA256 hex digest of ${conn.socketId}:${channel}`, channel);
        return;
      }
    }
    conn.channels.add(channel);
    this.log(`push subscribe ${conn.socketId} ${channel} ok`);
    this.send(conn.ws, 'pusher_internal:subscription_succeeded', '{}', channel);
  }

  // Sends an event to every subscriber of the channel; answers how many got it.
  // The data goes out as the protocol has it: a text (objects JSON-encoded).
  trigger(channel, event, data) {
    const text = typeof data === 'string' ? data : JSON.stringify(data === undefined ? {} : data);
    let delivered = 0;
    for (const conn of this.connections.values()) {
      if (conn.channels.has(channel) && this.send(conn.ws, event, text, channel)) delivered += 1;
    }
    this.log(`push trigger ${event} on ${channel}: ${delivered} delivered`);
    return delivered;
  }

  // Sends pusher:ping to every connection; answers how many.
  pingAll() {
    let pinged = 0;
    for (const conn of this.connections.values()) if (this.send(conn.ws, 'pusher:ping', {})) pinged += 1;
    return pinged;
  }

  // Ends every connection: a close frame with the code (4200, "reconnect", by
  // default), or with terminate the socket cut without one.
  disconnectAll({ code = 4200, reason = 'Disconnected by the service', terminate = false } = {}) {
    const all = [...this.connections.values()];
    for (const conn of all) {
      if (terminate) {
        conn.ws.terminate();
      } else {
        conn.ws.close(code, reason);
        setTimeout(() => conn.ws.terminate(), CLOSE_GRACE_MS).unref();
      }
      this.connections.delete(conn.socketId);
    }
    return all.length;
  }

  list() {
    return [...this.connections.values()].map((c) => ({
      socket_id: c.socketId,
      protocol: c.protocol,
      client: c.client,
      version: c.version,
      channels: [...c.channels],
      pings_received: c.pingsReceived,
      pongs_received: c.pongsReceived,
      connected_at: c.connectedAt,
    }));
  }

  // Closes every connection (going away) so the HTTP server can close.
  close() {
    this.disconnectAll({ code: 1001, reason: 'Service stopping' });
    this.wss.close();
  }
}

module.exports = { PushChannels, APP_KEY, ACTIVITY_TIMEOUT_S };
