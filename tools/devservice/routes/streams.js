'use strict';

// The storage form of a stream upload (see routes/items.js):
//
//   POST /api/v4/streams/:slug/form   multipart/form-data, the fields of "s3"
//                                     and one file part "file"
//
// s3rver takes a form's "key" literally; S3 replaces "${filename}" in it by
// the file part's name. This route applies that rule, stores the file into
// the bucket under the drop's stream prefix and answers as S3 does: 201 with
// the PostResponse XML (Location, Bucket, Key, ETag). No access token, as with
// S3's own forms: the drop's open stream upload and its prefix are the
// permission.

const { HttpError } = require('../lib/router');
const { invalid } = require('../lib/params');

// The largest segment or playlist the form takes.
const MAX_STREAM_FILE = 512 * 1024 * 1024;

function escapeXml(text) {
  return String(text).replace(/[<>&"']/g, (c) => ({
    '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&apos;',
  }[c]));
}

// A small multipart/form-data reader: { fields: {name: text}, file:
// {filename, contentType, data} } (file: the part named "file"), or null when
// the body is no such form.
function parseFormData(contentType, body) {
  const match = /boundary=(?:"([^"]+)"|([^;\s]+))/i.exec(contentType || '');
  if (!match || !/^multipart\/form-data/i.test(contentType) || !Buffer.isBuffer(body)) return null;
  const delimiter = Buffer.from(`--${match[1] || match[2]}`);
  const fields = {};
  let file = null;
  let at = body.indexOf(delimiter);
  if (at < 0) return null;
  for (;;) {
    at += delimiter.length;
    const after = body.subarray(at, at + 2).toString('latin1');
    if (after === '--') break;
    if (after !== '\r\n') return null;
    at += 2;
    const headerEnd = body.indexOf('\r\n\r\n', at);
    if (headerEnd < 0) return null;
    const headers = body.subarray(at, headerEnd).toString('utf8');
    const next = body.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), headerEnd + 4);
    if (next < 0) return null;
    const data = body.subarray(headerEnd + 4, next);
    const disposition = /content-disposition:[^\r\n]*/i.exec(headers);
    const name = disposition && /\bname="([^"]*)"/i.exec(disposition[0]);
    const filename = disposition && /\bfilename="([^"]*)"/i.exec(disposition[0]);
    const type = /content-type:\s*([^\r\n]+)/i.exec(headers);
    if (name && filename) {
      if (name[1] === 'file') file = { filename: filename[1], contentType: type ? type[1].trim() : null, data };
    } else if (name) {
      fields[name[1]] = data.toString('utf8');
    }
    at = next + 2;
  }
  return { fields, file };
}

module.exports = function registerStreams(router, service) {
  const { drops, storage, log } = service;

  router.post('/api/v4/streams/:id/form', async (ctx) => {
    const drop = drops.findBySlug(ctx.params.id);
    if (!drop || !drop.upload || drop.upload.mode !== 'stream') {
      throw new HttpError(403, 'no stream upload is open for this item');
    }
    const form = parseFormData(ctx.req.headers['content-type'], ctx.body);
    if (!form) throw invalid('the body must be multipart/form-data');
    const { fields, file } = form;
    if (!file) throw invalid('the form has no file part "file"');
    if (typeof fields.key !== 'string') throw invalid('the form has no "key"');
    const name = file.filename;
    if (!name || name === '.' || name === '..' || /[/\\\x00-\x1f]/.test(name)) {
      throw invalid('the file part needs a plain file name');
    }
    const key = fields.key.split('${filename}').join(name);
    const { prefix } = drop.upload;
    const rest = key.startsWith(`${prefix}/`) ? key.slice(prefix.length + 1) : null;
    if (!rest || rest.includes('/') || rest === '.' || rest === '..') {
      throw new HttpError(403, '"key" is outside this item\'s stream');
    }
    const contentType = fields['Content-Type'] || file.contentType || 'application/octet-stream';
    let etag;
    try {
      ({ etag } = await storage.put(key, file.data, contentType));
    } catch (err) {
      log(`api object storage failed while storing ${key}: ${err && err.message}`);
      throw new HttpError(502, 'object storage failed');
    }
    drops.update(drop.slug, (d) => {
      if (d.upload && d.upload.mode === 'stream' && !d.upload.stored.includes(key)) d.upload.stored.push(key);
    });
    const xml = '<?xml version="1.0" encoding="UTF-8"?>\n<PostResponse>' +
      `<Location>${escapeXml(`${service.api}/${storage.bucket}/${key}`)}</Location>` +
      `<Bucket>${escapeXml(storage.bucket)}</Bucket><Key>${escapeXml(key)}</Key>` +
      `<ETag>"${etag}"</ETag></PostResponse>`;
    ctx.send(201, xml, { 'Content-Type': 'application/xml', ETag: `"${etag}"` });
    return undefined;
  }, { body: 'raw', limit: MAX_STREAM_FILE + 64 * 1024 });
};

module.exports.parseFormData = parseFormData;
