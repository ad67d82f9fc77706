#!/usr/bin/env node
'use strict';

// Kivra dev service: a local stand-in of the Kivra web service, for tests and
// for running the client against loopback.
//
//   node server.js --state <folder> [--host 127.0.0.1] [--api-port 0] [--s3-port 0]
//                  [--exit-on-stdin-close]
//
// Once both servers listen it prints one JSON line on stdout:
//   {"event":"listening","api":"http://127.0.0.1:<port>","s3":"http://127.0.0.1:<port>",
//    "bucket":"kivra-uploads","state":"<absolute state folder>"}
// Everything else (request log, errors) goes to stderr.

const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');

const { Router } = require('./lib/router');
const { Store } = require('./lib/store');
const { Auth } = require('./lib/auth');
const { Drops } = require('./lib/drops');
const { Notices } = require('./lib/notices');
const { startS3 } = require('./lib/s3');
const { Storage } = require('./lib/storage');
const { listen, closeServer, urlOf } = require('./lib/serve');

const BUCKET = 'kivra-uploads';
const SHUTDOWN_LIMIT_MS = 1800;

// Route modules, each `function (router, service)`. Order matters for hooks:
// testing goes first so requests are recorded and injected faults apply
// before any other route.
const ROUTES = [
  require('./routes/testing'),
  require('./routes/testing-data'),
  require('./routes/raw-answers'),
  require('./routes/health'),
  require('./routes/account'),
  require('./routes/organizations'),
  require('./routes/items'),
  require('./routes/streams'),
  require('./routes/collections'),
  require('./routes/notifications'),
  require('./routes/requests'),
  require('./routes/pages'),
  require('./routes/signin'),
  require('./routes/signup'),
  require('./routes/analytics'),
  require('./routes/pusher'),
  require('./routes/updates'),
];

const USAGE =
  'usage: node server.js --state <folder> [--host 127.0.0.1] [--api-port 0] [--s3-port 0] [--exit-on-stdin-close]';

class UsageError extends Error {}

function parsePort(name, text) {
  if (!/^\d+$/.test(text) || Number(text) > 65535) {
    throw new UsageError(`${name} must be a port number from 0 to 65535`);
  }
  return Number(text);
}

function isLoopback(host) {
  if (host === 'localhost') return true;
  if (net.isIPv4(host)) return host.startsWith('127.');
  if (net.isIPv6(host)) return host === '::1';
  return false;
}

function parseArgs(argv) {
  const opts = { host: '127.0.0.1', apiPort: 0, s3Port: 0, exitOnStdinClose: false, state: undefined };
  const valued = { '--state': 'state', '--host': 'host', '--api-port': 'apiPort', '--s3-port': 's3Port' };
  for (let i = 0; i < argv.length; i++) {
    let arg = argv[i];
    let value;
    const eq = arg.indexOf('=');
    if (arg.startsWith('--') && eq > 0) {
      value = arg.slice(eq + 1);
      arg = arg.slice(0, eq);
    }
    if (arg === '--help' || arg === '-h') {
      opts.help = true;
    } else if (arg === '--exit-on-stdin-close') {
      if (value !== undefined) throw new UsageError(`${arg} takes no value`);
      opts.exitOnStdinClose = true;
    } else if (valued[arg]) {
      if (value === undefined) {
        if (i + 1 >= argv.length) throw new UsageError(`${arg} needs a value`);
        value = argv[++i];
      }
      opts[valued[arg]] = value;
    } else {
      throw new UsageError(`unknown argument: ${argv[i]}`);
    }
  }
  if (opts.help) return opts;
  if (!opts.state) throw new UsageError('--state <folder> is required');
  opts.apiPort = parsePort('--api-port', String(opts.apiPort));
  opts.s3Port = parsePort('--s3-port', String(opts.s3Port));
  if (!isLoopback(opts.host)) throw new UsageError('--host must be a loopback address');
  opts.state = path.resolve(opts.state);
  return opts;
}

function stderrLog(line) {
  process.stderr.write(`${new Date().toISOString()} ${line}\n`);
}

// Starts everything. Returns the running service; service.stop() closes it.
async function start({ state, host = '127.0.0.1', apiPort = 0, s3Port = 0, log = stderrLog }) {
  state = path.resolve(state);
  fs.mkdirSync(state, { recursive: true });
  const s3Dir = path.join(state, 's3');
  const dataDir = path.join(state, 'data');
  fs.mkdirSync(s3Dir, { recursive: true });

  const store = new Store(dataDir);
  const s3 = await startS3({ host, port: s3Port, directory: s3Dir, bucket: BUCKET, log });

  const router = new Router({ log });
  const auth = new Auth(store);
  const storage = new Storage(s3);
  const drops = new Drops(store, auth);
  const notices = new Notices(store);
  const service = { state, host, store, s3, storage, auth, drops, notices, router, log, api: null, server: null };
  for (const register of ROUTES) register(router, service);

  const server = http.createServer(router.handle);
  service.server = server;
  try {
    const address = await listen(server, apiPort, host);
    service.api = urlOf(host, address.port);
  } catch (err) {
    storage.close();
    await s3.close();
    throw err;
  }

  let stopping = null;
  service.stop = () => {
    if (!stopping) {
      stopping = Promise.all([closeServer(server), s3.close()]).then(() => storage.close());
    }
    return stopping;
  };
  return service;
}

async function main() {
  // stdout carries only the listening line; anything a library prints goes
  // to stderr instead.
  console.log = console.info = console.debug = console.error;

  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (err) {
    if (!(err instanceof UsageError)) throw err;
    process.stderr.write(`${err.message}\n${USAGE}\n`);
    process.exit(2);
  }
  if (opts.help) {
    process.stderr.write(`${USAGE}\n`);
    return;
  }

  let service = null;
  let shuttingDown = false;
  const shutdown = (why) => {
    if (shuttingDown) return;
    shuttingDown = true;
    stderrLog(`stopping (${why})`);
    setTimeout(() => {
      stderrLog('shutdown took too long; exiting anyway');
      process.exit(0);
    }, SHUTDOWN_LIMIT_MS).unref();
    Promise.resolve(service && service.stop()).then(
      () => process.exit(0),
      (err) => {
        stderrLog(`error while stopping: ${err && err.stack}`);
        process.exit(0);
      },
    );
  };
  process.on('SIGTERM', () => shutdown('SIGTERM'));
  process.on('SIGINT', () => shutdown('SIGINT'));
  if (opts.exitOnStdinClose) {
    process.stdin.on('end', () => shutdown('stdin closed'));
    process.stdin.on('close', () => shutdown('stdin closed'));
    process.stdin.on('error', () => shutdown('stdin error'));
    process.stdin.resume();
  }

  try {
    service = await start({ ...opts, log: stderrLog });
  } catch (err) {
    stderrLog(`failed to start: ${err && err.message}`);
    process.exit(1);
  }
  if (shuttingDown) {
    // A signal arrived while starting; the shutdown above is waiting for us.
    await service.stop();
    return;
  }

  const line = JSON.stringify({
    event: 'listening',
    api: service.api,
    s3: service.s3.url,
    bucket: service.s3.bucket,
    state: service.state,
  });
  process.stdout.write(line + '\n');
}

if (require.main === module) {
  main().catch((err) => {
    stderrLog(`fatal: ${err && err.stack}`);
    process.exit(1);
  });
}

module.exports = { start, parseArgs, BUCKET };
