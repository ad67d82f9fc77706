'use strict';

// The self-update side of the service:
//   GET /api/v4/clients/mac/current-version   the update feed (RSS 2.0); no items until a test stores one
//   PUT /__test/update-feed                   stores the feed's text (any body, sent back as is)
//   PUT /__test/updates/:name                 stores a file, streamed to disk
//   GET /updates/:name                        that file, streamed
//   GET /download/mac                         the download page

const fs = require('fs');
const path = require('path');
const { pipeline } = require('stream/promises');
const { HttpError } = require('../lib/router');

const EMPTY_FEED =
  '<?xml version="1.0" encoding="utf-8"?>\n' +
  '<rss version="2.0"><channel><title>Kivra</title></channel></rss>\n';

function checkedName(name) {
  if (!/^[A-Za-z0-9._-]+$/.test(name) || name === '.' || name === '..') {
    throw new HttpError(400, 'a file name of letters, digits, ".", "_" and "-"');
  }
  return name;
}

module.exports = function registerUpdates(router, service) {
  const folder = path.join(service.state, 'updates');
  const feedFile = path.join(folder, 'feed.xml');
  fs.mkdirSync(folder, { recursive: true });

  router.put('/__test/update-feed', (ctx) => {
    fs.writeFileSync(feedFile, ctx.body);
    return undefined;
  }, { body: 'raw' });

  router.get('/api/v4/clients/mac/current-version', (ctx) => {
    const feed = fs.existsSync(feedFile) ? fs.readFileSync(feedFile) : EMPTY_FEED;
    ctx.send(200, feed, { 'Content-Type': 'application/rss+xml; charset=utf-8' });
  });

  router.put('/__test/updates/:name', async (ctx) => {
    const target = path.join(folder, checkedName(ctx.params.name));
    await pipeline(ctx.req, fs.createWriteStream(`${target}.part`));
    fs.renameSync(`${target}.part`, target);
    return undefined;
  }, { body: 'stream' });

  router.get('/updates/:name', async (ctx) => {
    const target = path.join(folder, checkedName(ctx.params.name));
    let size;
    try {
      size = fs.statSync(target).size;
    } catch {
      throw new HttpError(404, 'not found');
    }
    ctx.res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': size });
    if (ctx.method === 'HEAD') {
      ctx.res.end();
      return;
    }
    try {
      await pipeline(fs.createReadStream(target), ctx.res);
    } catch {
      ctx.res.destroy();
    }
  });

  router.get('/download/mac', (ctx) => {
    ctx.send(200, '<!doctype html><title>Download Kivra</title><h1>Download Kivra</h1>\n',
      { 'Content-Type': 'text/html; charset=utf-8' });
  });
};
