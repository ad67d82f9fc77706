'use strict';

// Object storage for the dev service: an s3rver instance serving files kept
// under <state>/s3, on its own loopback port, with the upload bucket created
// at start. Clients sign with the fixed credentials below.
//
// One correction to s3rver's answers: a form POST with success_action_status
// 201 gets the XML body S3 sends, whose checksum element is <ETag>; s3rver
// spells it <Etag>, and clients look for the S3 spelling.
//
// One fault for tests, as object stores of other makes behave: the next form
// POSTs (one per emptyAnswerNextForm(status) call, in order) store the file
// as usual but are answered with that status and an empty body, naming
// neither the object's key nor its ETag.

const http = require('http');
const S3rver = require('s3rver');
const { listen, closeServer, urlOf } = require('./serve');

const ACCESS_KEY_ID = 'S3RVER';
const SECRET_ACCESS_KEY = 'S3RVER';
const REGION = 'us-east-1';

// s3rver writes the whole body of a form POST answer in one end() call. The
// two spellings have the same length, so Content-Length stays right.
function fixPostResponse(res) {
  const end = res.end;
  res.end = function patchedEnd(chunk, ...rest) {
    if (res.statusCode === 201 && chunk !== undefined && chunk !== null && typeof chunk !== 'function') {
      const text = Buffer.isBuffer(chunk) ? chunk.toString('utf8') : String(chunk);
      if (text.includes('<PostResponse>')) chunk = text.replace(/<(\/?)Etag>/g, '<$1ETag>');
    }
    return end.call(this, chunk, ...rest);
  };
}

// The answer s3rver gives goes out as `status` with no body (s3rver sets its
// headers, then writes the whole body in one end() call).
function emptyAnswer(res, status) {
  const end = res.end;
  res.end = function emptiedEnd(...args) {
    if (!res.headersSent) {
      res.statusCode = status;
      for (const name of res.getHeaderNames()) {
        if (name.startsWith('content-') || name === 'etag' || name === 'location') res.removeHeader(name);
      }
      res.setHeader('Content-Length', 0);
    }
    const callback = args.find((a) => typeof a === 'function');
    return callback ? end.call(this, callback) : end.call(this);
  };
}

// A browser-style form POST: to the bucket itself, no query, multipart form.
function isFormPost(req) {
  return (
    req.method === 'POST' &&
    !req.url.includes('?') &&
    String(req.headers['content-type'] || '').startsWith('multipart/form-data')
  );
}

// Starts object storage. Returns { url, bucket, port, server, credentials,
// region, directory, emptyAnswerNextForm(status), pendingEmptyAnswers(),
// clearFaults(), close() }.
async function startS3({ host, port = 0, directory, bucket, log = () => {} }) {
  const s3rver = new S3rver({
    directory,
    silent: true,
    configureBuckets: [{ name: bucket }],
  });
  // Koa reports handler errors here; keep them on our log rather than its
  // default console output.
  s3rver.on('error', (err) => {
    if (err && err.status && err.status < 500) return;
    log(`s3 error: ${err && err.stack}`);
  });
  await s3rver.configureBuckets();

  // Our own HTTP server (rather than s3rver.run()) so a failed listen is an
  // error we can report instead of an uncaught exception.
  const handler = s3rver.callback();
  const emptyStatuses = [];
  const server = http.createServer((req, res) => {
    const started = process.hrtime.bigint();
    res.on('close', () => {
      const ms = Number(process.hrtime.bigint() - started) / 1e6;
      const status = res.writableFinished ? res.statusCode : 'dropped';
      log(`s3 ${req.method} ${req.url.split('?')[0]} ${status} ${ms.toFixed(1)}ms`);
    });
    if (isFormPost(req) && emptyStatuses.length > 0) emptyAnswer(res, emptyStatuses.shift());
    else if (req.method === 'POST') fixPostResponse(res);
    handler(req, res);
  });
  let address;
  try {
    address = await listen(server, port, host);
  } catch (err) {
    s3rver.logger.close();
    throw err;
  }

  const url = urlOf(host, address.port);
  return {
    url,
    bucket,
    port: address.port,
    server,
    credentials: { accessKeyId: ACCESS_KEY_ID, secretAccessKey: SECRET_ACCESS_KEY },
    region: REGION,
    directory,
    emptyAnswerNextForm: (status) => emptyStatuses.push(status),
    pendingEmptyAnswers: () => [...emptyStatuses],
    clearFaults: () => emptyStatuses.splice(0).length,
    close: () => closeServer(server).finally(() => s3rver.logger.close()),
  };
}

module.exports = { startS3, ACCESS_KEY_ID, SECRET_ACCESS_KEY, REGION };
