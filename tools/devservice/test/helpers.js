'use strict';

// Shared helpers for the dev service tests: run server.js as a child process
// on a temporary state folder and talk to it over loopback. Every wait here
// has a time limit.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const SERVER = path.join(__dirname, '..', 'server.js');
const START_LIMIT_MS = 15000;
const REQUEST_LIMIT_MS = 5000;

function withTimeout(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kivra-devservice-'));
  if (t) t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Starts server.js; resolves once it printed its listening line.
// Returns { child, info, stdout(), stderr(), exited, stop(signal) }.
async function startServer(t, args, { stdin = 'ignore', cwd } = {}) {
  const child = spawn(process.execPath, [SERVER, ...args], { stdio: [stdin, 'pipe', 'pipe'], cwd });
  let out = '';
  let err = '';
  child.stdout.setEncoding('utf8');
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (d) => (err += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const handle = { child, exited, stdout: () => out, stderr: () => err };
  if (t) {
    t.after(async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGKILL');
        await withTimeout(exited, REQUEST_LIMIT_MS, 'killed server to exit');
      }
    });
  }

  const firstLine = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const nl = out.indexOf('\n');
      if (nl >= 0) resolve(out.slice(0, nl));
    });
    child.on('close', (code, signal) =>
      reject(new Error(`server exited (code ${code}, signal ${signal}) before listening:\n${err}`)),
    );
  });
  const line = await withTimeout(firstLine, START_LIMIT_MS, 'listening line');
  handle.line = line;
  handle.info = JSON.parse(line);
  handle.stop = async (signal = 'SIGTERM') => {
    child.kill(signal);
    return withTimeout(exited, REQUEST_LIMIT_MS, `exit after ${signal}`);
  };
  return handle;
}

// Runs server.js expecting it to fail before listening.
async function runFailing(args) {
  const child = spawn(process.execPath, [SERVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => (out += d));
  child.stderr.on('data', (d) => (err += d));
  const exited = new Promise((resolve) => child.on('close', (code, signal) => resolve({ code, signal })));
  try {
    const { code, signal } = await withTimeout(exited, START_LIMIT_MS, 'failing server to exit');
    return { code, signal, stdout: out, stderr: err };
  } finally {
    if (child.exitCode === null) child.kill('SIGKILL');
  }
}

// fetch with a time limit; returns { status, headers, body } with body parsed
// as JSON when it is JSON.
async function request(base, method, urlPath, { body, raw, headers } = {}) {
  const init = { method, headers: { ...headers }, signal: AbortSignal.timeout(REQUEST_LIMIT_MS) };
  if (raw !== undefined) init.body = raw;
  else if (body !== undefined) {
    init.body = JSON.stringify(body);
    init.headers['content-type'] = 'application/json';
  }
  const res = await fetch(base + urlPath, init);
  const text = await res.text();
  let parsed = text;
  if (text && (res.headers.get('content-type') || '').startsWith('application/json')) parsed = JSON.parse(text);
  return { status: res.status, headers: res.headers, body: parsed };
}

module.exports = { startServer, runFailing, request, tempDir, withTimeout, SERVER, REQUEST_LIMIT_MS };

// An S3 client for the service's object storage, signing like the client does.
function s3Client(info, credentials = { accessKeyId: 'S3RVER', secretAccessKey: 'S3RVER' }) {
  // The pinned SDK runs fine on Node 20; its notice about future releases is noise here.
  process.env.AWS_SDK_JS_NODE_VERSION_SUPPORT_WARNING_DISABLED ??= 'true';
  const { S3Client } = require('@aws-sdk/client-s3');
  return new S3Client({
    endpoint: info.s3,
    forcePathStyle: true,
    region: 'us-east-1',
    credentials,
    maxAttempts: 1,
    requestHandler: { requestTimeout: REQUEST_LIMIT_MS, connectionTimeout: REQUEST_LIMIT_MS },
  });
}

module.exports.s3Client = s3Client;

// Makes a signed-in user through the hook: { id, email, access_token, refresh_token }.
async function newUser(base, fields = {}) {
  const res = await request(base, 'POST', '/__test/users', { body: fields });
  if (res.status !== 200) throw new Error(`making a user failed: ${res.status} ${JSON.stringify(res.body)}`);
  return res.body;
}

// Requests as one user: as(token)('GET', '/api/v4/items', opts).
function asUser(base, token) {
  return (method, urlPath, opts = {}) =>
    request(base, method, urlPath, { ...opts, headers: { ...opts.headers, authorization: token } });
}

// Posts a form upload the way the client does: the fields of the create
// answer's "s3", then the file as the last part.
async function postForm(details, bytes, filename = 'file.bin') {
  const form = new FormData();
  for (const [k, v] of Object.entries(details.s3)) form.append(k, v);
  form.append('file', new Blob([bytes]), filename);
  const res = await fetch(details.url, { method: 'POST', body: form, signal: AbortSignal.timeout(REQUEST_LIMIT_MS) });
  return { status: res.status, headers: res.headers, text: await res.text() };
}

// Deterministic test bytes.
function bytesOf(size, seed = 1) {
  const out = Buffer.alloc(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    out[i] = x & 0xff;
  }
  return out;
}

module.exports.newUser = newUser;
module.exports.asUser = asUser;
module.exports.postForm = postForm;
module.exports.bytesOf = bytesOf;

// One server for the suite it is called in (inside describe()): started on a
// fresh state folder before the suite's first test, then `started` gets
// { server, state } (and may prepare more); stopped and the folder removed
// after the last test.
function serverForSuite(started) {
  const { before, after } = require('node:test');
  let server;
  let state;
  before(async () => {
    state = tempDir();
    server = await startServer(null, ['--state', state]);
    await started({ server, state });
  });
  after(async () => {
    if (server) await server.stop();
    fs.rmSync(state, { recursive: true, force: true });
  });
}

module.exports.serverForSuite = serverForSuite;
