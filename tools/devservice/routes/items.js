'use strict';

// Drops of the signed-in user, their uploads into object storage and their
// security settings:
//
//   GET    /api/v4/items?page=0&per_page=10[&type=favorite|trash][&width=128&height=128]
//   POST   /api/v4/items                  create a drop and open its upload
//   GET    /api/v4/items/:id              one drop (by slug, or by uuid)
//   PUT    /api/v4/items/:id              rename, change security, or replace the file
//   DELETE /api/v4/items/:id              {"permanent": false} to the trash, true for good
//   POST   /api/v4/items/:id/favorite     toggle the favourite mark
//   POST   /api/v4/items/:id/restore      take a drop out of the trash
//   GET    /api/v4/items/:id/forms?t=security   the security form (of a drop or a collection)
//   PUT    /api/v4/items/:id/upload_complete    the completion address ("callback_url")
//
// All need the access token. Unknown ids answer 404 {"error": "..."}.
//
// Uploads. Creating a drop (or replacing its file) opens an upload and the
// answer carries its storage details beside the drop's fields:
//
//   form upload (a file of one part):
//     "url": "<s3>/kivra-uploads", "s3": {<form fields, all texts>},
//     "callback_url": "<api>/api/v4/items/<slug>/upload_complete"
//   stream upload (content type "application/x-mpegURL": a live recording's
//   playlist and its segments, sent one by one while it records):
//     "url": "<api>/api/v4/streams/<slug>/form" (routes/streams.js),
//     "s3": {"key": "<prefix>/${filename}", "success_action_status": "201"},
//     "callback_url": "..."
//   Completing with a playlist's key makes the drop a stream of that playlist.
//   multipart upload ("segment" of 2 or more, or a file of two parts or more):
//     "s3": {"multipart_id": "...", "key": "...", "bucket": "kivra-uploads",
//            "put_url": [{"url": "<presigned PUT>", "part_number": 1}, ...]},
//     "callback_url": "..."
//
// The client then PUTs {"key", "checksum", "multipart"?: {"id", "parts"}} to
// the callback address; the service checks the object (or the parts) in
// storage, completes a multipart upload, and answers the finished drop.

const { HttpError } = require('../lib/router');
const {
  ACTION_TYPES, applySecurity, securityForm, objectKey, itemTypeOf, now,
} = require('../lib/drops');
const { normalizeEtag, multipartEtag } = require('../lib/storage');
const { PART_SIZE, partCountFor, requestedAddressesFor } = require('../lib/sizing');
const { requireObject, paging, thumbSize, notFound, invalid } = require('../lib/params');

const MAX_PARTS = 10000;
// The largest object one form POST may store.
const MAX_FORM_SIZE = 5 * 1024 * 1024 * 1024;
const STREAM_CONTENT_TYPE = 'application/x-mpegURL';
const CONTENT_TYPE_RE = /^[\w!#$&^.+-]+\/[\w!#$&^.+-]+(\s*;.*)?$/;

function refuse(status, body) {
  return new HttpError(status, body.message || body.error || 'refused', undefined, { body });
}

function checkName(name) {
  if (typeof name !== 'string' || name.trim() === '' || name.length > 255) {
    throw invalid('"name" must be a text of 1 to 255 characters');
  }
  return name;
}

function checkContentType(value) {
  if (typeof value !== 'string' || value.length > 255 || !CONTENT_TYPE_RE.test(value)) {
    throw invalid('"content_type" must be a MIME type');
  }
  return value;
}

function checkSegment(value) {
  if (!Number.isSafeInteger(value) || value < 0 || value > MAX_PARTS) {
    throw invalid(`"segment" must be a whole number from 0 to ${MAX_PARTS}`);
  }
  return value;
}

// The fields of a create request.
function checkCreate(body) {
  const out = { name: checkName(body.name) };
  if (!Number.isSafeInteger(body.file_size) || body.file_size < 0) {
    throw invalid('"file_size" must be a whole number of bytes');
  }
  out.file_size = body.file_size;
  if (typeof body.action_type !== 'string' || !ACTION_TYPES[body.action_type]) {
    throw invalid(`"action_type" must be one of ${Object.keys(ACTION_TYPES).join(', ')}`);
  }
  out.action_type = body.action_type;
  if (body.uuid !== undefined) {
    if (typeof body.uuid !== 'string' || !/^[\x21-\x7e]{1,100}$/.test(body.uuid)) {
      throw invalid('"uuid" must be a text of 1 to 100 printable characters');
    }
    out.uuid = body.uuid;
  }
  out.content_type = body.content_type === undefined ? 'application/octet-stream' : checkContentType(body.content_type);
  if (body.segment !== undefined) out.segment = checkSegment(body.segment);
  return out;
}

// The organisation a request works in: the one named by the
// "organization_id" query item (hashid or id), else the user's selected
// one, else the first.
function organizationOf(user, requested) {
  const orgs = user.organizations || [];
  if (requested) {
    const named = orgs.find((o) => o.hashid === requested || String(o.id) === requested);
    if (named) return named;
  }
  return orgs.find((o) => o.hashid === user.last_accessed_org_hashid) || orgs[0] || null;
}

module.exports = function registerItems(router, service) {
  const { auth, drops, storage, log } = service;
  // Slugs whose completion is running, so a repeated one waits its turn.
  const completing = new Set();

  const callbackUrl = (slug) => `${service.api}/api/v4/items/${encodeURIComponent(slug)}/upload_complete`;

  function findDrop(user, id, options) {
    const drop = drops.find(user.id, id, options);
    if (!drop) throw notFound('no such item');
    return drop;
  }

  // Opens a new upload for the drop and answers its storage details. An
  // upload still open is forgotten first.
  async function openUpload(slug, { size, segment, contentType }) {
    const multipart = (segment !== undefined && segment >= 2) || (size !== undefined && partCountFor(size) >= 2);
    let count = 0;
    if (multipart) {
      count = Math.max(segment || 0, size !== undefined ? requestedAddressesFor(size) : 0, 2);
      if (count > MAX_PARTS) throw invalid(`a file of more than ${MAX_PARTS} parts cannot be uploaded`);
    }
    if (contentType === STREAM_CONTENT_TYPE) return openStream(slug);
    let previous = null;
    let key = null;
    drops.update(slug, (d) => {
      previous = d.upload;
      d.generation += 1;
      key = objectKey(d, d.generation);
      d.upload = { mode: multipart ? 'multipart' : 'form', key, multipart_id: null, parts: count, content_type: contentType };
    });
    if (key === null) throw notFound('no such item');
    if (previous) await forgetUpload(previous);

    try {
      if (!multipart) {
        const post = await storage.presignedPost(key, contentType, MAX_FORM_SIZE);
        return { url: post.url, s3: post.fields, callback_url: callbackUrl(slug) };
      }
      const { uploadId, urls } = await storage.createMultipart(key, contentType, count);
      const current = drops.update(slug, (d) => {
        if (d.upload && d.upload.key === key) d.upload.multipart_id = uploadId;
      });
      if (!current || !current.upload || current.upload.multipart_id !== uploadId) storage.discardUpload(uploadId);
      return {
        s3: {
          multipart_id: uploadId,
          key,
          bucket: storage.bucket,
          put_url: urls.map((url, i) => ({ url, part_number: i + 1 })),
        },
        callback_url: callbackUrl(slug),
      };
    } catch (err) {
      drops.update(slug, (d) => {
        if (d.upload && d.upload.key === key) d.upload = null;
      });
      log(`api object storage failed while opening an upload: ${err && err.message}`);
      throw new HttpError(502, 'object storage failed');
    }
  }

  // A stream upload: every file of the form lands under one prefix.
  async function openStream(slug) {
    let previous = null;
    let prefix = null;
    drops.update(slug, (d) => {
      previous = d.upload;
      d.generation += 1;
      prefix = objectKey(d, d.generation).replace(/\/[^/]*$/, '');
      d.upload = { mode: 'stream', key: null, prefix, stored: [], content_type: STREAM_CONTENT_TYPE };
    });
    if (prefix === null) throw notFound('no such item');
    if (previous) await forgetUpload(previous);
    return {
      url: `${service.api}/api/v4/streams/${encodeURIComponent(slug)}/form`,
      s3: { key: `${prefix}/\${filename}`, success_action_status: '201' },
      callback_url: callbackUrl(slug),
    };
  }

  // Drops what an unfinished upload may have left in storage.
  async function forgetUpload(upload) {
    if (upload.mode === 'stream') {
      for (const key of upload.stored || []) {
        await storage.delete(key).catch((err) => log(`api could not remove ${key}: ${err && err.message}`));
      }
      return;
    }
    if (upload.multipart_id) storage.discardUpload(upload.multipart_id);
    if (upload.mode === 'form') {
      await storage.delete(upload.key).catch((err) => log(`api could not remove ${upload.key}: ${err && err.message}`));
    }
  }

  router.get('/api/v4/items', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const type = ctx.query.get('type');
    const views = { '': 'all', favorite: 'favorite', trash: 'trash' };
    const view = views[type === null ? '' : type];
    if (!view) throw invalid('"type" must be "favorite" or "trash"');
    const { slice } = paging(ctx.query);
    const thumb = thumbSize(ctx.query);
    const list = drops.listFor(user.id, view);
    const v = drops.view(service.api);
    ctx.json(200, slice(list).map((d) => v.drop(d, { thumb })), { 'X-Total-Count': String(list.length) });
  });

  router.post('/api/v4/items', async (ctx) => {
    const user = auth.requireUser(ctx.req);
    const fields = checkCreate(requireObject(ctx.body));
    const org = organizationOf(user, ctx.query.get('organization_id'));
    if (org && org.limits && fields.file_size > org.limits.max_upload_size) {
      throw refuse(422, { code: 'upgrade', message: 'File is larger than your plan allows' });
    }

    let slug;
    const existing = fields.uuid ? drops.findByUuid(fields.uuid) : null;
    if (existing) {
      if (existing.user_id !== user.id) throw refuse(422, { message: 'uuid has already been taken' });
      if (existing.object_key) throw refuse(422, { message: 'item already uploaded', uuid: existing.uuid });
      // The same drop asked for again before its file arrived: a new upload.
      slug = existing.slug;
      drops.update(slug, (d) => {
        Object.assign(d, {
          name: fields.name,
          content_type: fields.content_type,
          action_type: fields.action_type,
          item_type: itemTypeOf(fields.content_type, fields.action_type),
          file_size: fields.file_size,
          trashed_at: null,
          updated_at: now(),
        });
      });
    } else {
      const [drop] = drops.insert(drops.make(user.id, { ...fields, organization_hashid: org ? org.hashid : null }));
      slug = drop.slug;
    }
    const details = await openUpload(slug, { size: fields.file_size, segment: fields.segment, contentType: fields.content_type });
    const drop = drops.findBySlug(slug);
    if (!drop) throw notFound('no such item');
    return { ...drops.view(service.api).drop(drop), ...details };
  });

  router.get('/api/v4/items/:id', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const drop = findDrop(user, ctx.params.id);
    return drops.view(service.api).drop(drop, { thumb: thumbSize(ctx.query) });
  });

  router.put('/api/v4/items/:id', async (ctx) => {
    const user = auth.requireUser(ctx.req);
    const drop = findDrop(user, ctx.params.id);
    const body = requireObject(ctx.body);

    // Check everything before changing anything.
    const name = body.name !== undefined ? checkName(body.name) : undefined;
    const security = body.sharing !== undefined ? applySecurity(drop.security, body) : undefined;
    if (body.overwrite !== undefined && ![0, 1, true, false].includes(body.overwrite)) {
      throw invalid('"overwrite" must be 1 or true');
    }
    const overwrite = body.overwrite === 1 || body.overwrite === true;
    const contentType = body.content_type !== undefined ? checkContentType(body.content_type) : drop.content_type;
    const segment = body.segment !== undefined ? checkSegment(body.segment) : undefined;
    if (name === undefined && security === undefined && !overwrite) {
      throw invalid('nothing to change: send "name", "sharing" or "overwrite"');
    }

    if (name !== undefined || security !== undefined) {
      drops.update(drop.slug, (d) => {
        if (name !== undefined) d.name = name;
        if (security !== undefined) d.security = security;
        d.updated_at = now();
      });
    }
    const details = overwrite ? await openUpload(drop.slug, { segment, contentType }) : {};
    const updated = drops.findBySlug(drop.slug);
    if (!updated) throw notFound('no such item');
    return { ...drops.view(service.api).drop(updated), ...details };
  });

  router.delete('/api/v4/items/:id', async (ctx) => {
    const user = auth.requireUser(ctx.req);
    const body = requireObject(ctx.body, { allowEmpty: true });
    if (body.permanent !== undefined && typeof body.permanent !== 'boolean') {
      throw invalid('"permanent" must be true or false');
    }
    const permanent = body.permanent === true;
    // Only a permanent delete reaches drops already in the trash.
    const drop = findDrop(user, ctx.params.id, { trashed: permanent });
    if (!permanent) {
      const trashed = drops.update(drop.slug, (d) => {
        d.trashed_at = now();
        d.updated_at = d.trashed_at;
      });
      return { slug: drop.slug, permanent: false, trashed_at: trashed.trashed_at };
    }
    try {
      if (drop.upload) await forgetUpload(drop.upload);
      if (drop.object_key) await storage.delete(drop.object_key);
      for (const key of drop.stream_keys || []) await storage.delete(key);
    } catch (err) {
      log(`api object storage failed while deleting ${drop.slug}: ${err && err.message}`);
      throw new HttpError(502, 'object storage failed');
    }
    drops.remove(drop.slug);
    return { slug: drop.slug, permanent: true };
  });

  router.post('/api/v4/items/:id/favorite', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const body = requireObject(ctx.body, { allowEmpty: true });
    if (body.favorite !== undefined && typeof body.favorite !== 'boolean') throw invalid('"favorite" must be true or false');
    const drop = findDrop(user, ctx.params.id);
    const updated = drops.update(drop.slug, (d) => {
      d.favorite = body.favorite !== undefined ? body.favorite : !d.favorite;
      d.updated_at = now();
    });
    return drops.view(service.api).drop(updated);
  });

  router.post('/api/v4/items/:id/restore', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const drop = findDrop(user, ctx.params.id, { trashed: true });
    if (!drop.trashed_at) throw new HttpError(409, 'the item is not in the trash');
    const updated = drops.update(drop.slug, (d) => {
      d.trashed_at = null;
      d.updated_at = now();
    });
    return drops.view(service.api).drop(updated);
  });

  // A collection's id names its form too: the client asks for both here.
  router.get('/api/v4/items/:id/forms', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const collection = drops.findCollection(user.id, ctx.params.id);
    const owner = collection || findDrop(user, ctx.params.id);
    if (ctx.query.get('t') !== 'security') throw notFound('no such form: ask for t=security');
    return securityForm(owner.security);
  });

  router.put('/api/v4/items/:id/upload_complete', async (ctx) => {
    const user = auth.requireUser(ctx.req);
    const drop = findDrop(user, ctx.params.id);
    const body = requireObject(ctx.body);
    if (typeof body.key !== 'string' || body.key === '') throw invalid('"key" must be the object key');
    if (body.checksum !== undefined && body.checksum !== null && typeof body.checksum !== 'string') {
      throw invalid('"checksum" must be a text or null');
    }
    const { multipart } = body;
    if (multipart !== undefined) {
      const ok = multipart !== null && typeof multipart === 'object' && typeof multipart.id === 'string' &&
        Array.isArray(multipart.parts) && multipart.parts.length > 0 && multipart.parts.every((p) => typeof p === 'string');
      if (!ok) throw invalid('"multipart" must be {"id": <upload id>, "parts": [<ETag>, ...]}');
    }

    if (completing.has(drop.slug)) throw new HttpError(409, 'a completion of this upload is already running');
    completing.add(drop.slug);
    let answer;
    try {
      if (ctx.held) await ctx.held('work');
      answer = await complete(drop, body);
    } finally {
      completing.delete(drop.slug);
    }
    if (ctx.held) await ctx.held('answer');
    return answer;
  });

  async function complete(drop, body) {
    const { upload } = drop;
    const view = () => drops.view(service.api).drop(drops.findBySlug(drop.slug));
    if (!upload) {
      // A completion sent again after the first one finished: same answer.
      const last = drop.last_upload;
      const same = last && last.key === body.key &&
        (!body.multipart || body.multipart.id === last.multipart_id);
      if (same) return view();
      throw new HttpError(409, 'no upload is open for this item');
    }
    if (upload.mode === 'stream') return completeStream(drop, upload, body, view);
    if (body.key !== upload.key) throw new HttpError(409, '"key" is not the key of this item\'s upload');

    let size;
    let checksum;
    try {
      if (upload.mode === 'multipart') {
        ({ size, checksum } = await completeMultipart(upload, body));
      } else {
        if (body.multipart !== undefined) throw invalid('this upload is a form upload: send no "multipart"');
        const head = await storage.head(upload.key);
        if (!head) throw new HttpError(409, 'nothing is stored under that key yet');
        if (body.checksum && normalizeEtag(body.checksum) !== head.etag) {
          throw invalid('"checksum" does not match the stored object');
        }
        size = head.size;
        checksum = head.etag;
      }
    } catch (err) {
      if (err instanceof HttpError) throw err;
      log(`api object storage failed while completing ${drop.slug}: ${err && err.message}`);
      throw new HttpError(502, 'object storage failed');
    }

    let replaced = null;
    const finished = drops.update(drop.slug, (d) => {
      if (d.object_key && d.object_key !== upload.key) replaced = d.object_key;
      d.object_key = upload.key;
      d.checksum = checksum;
      d.file_size = size;
      d.content_type = upload.content_type || d.content_type;
      d.item_type = itemTypeOf(d.content_type, d.action_type);
      d.last_upload = { mode: upload.mode, key: upload.key, multipart_id: upload.multipart_id };
      d.upload = null;
      d.updated_at = now();
    });
    if (!finished) {
      // Deleted while completing: its object goes too.
      await storage.delete(upload.key).catch(() => {});
      throw notFound('no such item');
    }
    if (replaced) await storage.delete(replaced).catch((err) => log(`api could not remove ${replaced}: ${err && err.message}`));
    return view();
  }

  // A stream is finished by its playlist: the drop's object becomes the
  // playlist; its segments stay beside it (and go when the drop is deleted).
  async function completeStream(drop, upload, body, view) {
    if (body.multipart !== undefined) throw invalid('this upload is a stream: send no "multipart"');
    if (!body.key.startsWith(`${upload.prefix}/`) || !body.key.endsWith('.m3u8')) {
      throw new HttpError(409, '"key" is not a playlist of this item\'s stream');
    }
    let head;
    try {
      head = await storage.head(body.key);
    } catch (err) {
      log(`api object storage failed while completing ${drop.slug}: ${err && err.message}`);
      throw new HttpError(502, 'object storage failed');
    }
    if (!head) throw new HttpError(409, 'nothing is stored under that key yet');
    if (body.checksum && normalizeEtag(body.checksum) !== head.etag) {
      throw invalid('"checksum" does not match the stored object');
    }
    let replaced = null;
    const finished = drops.update(drop.slug, (d) => {
      if (d.object_key && d.object_key !== body.key) replaced = d.object_key;
      d.object_key = body.key;
      d.stream_keys = (d.upload && d.upload.stored) || [];
      d.checksum = head.etag;
      d.file_size = head.size;
      d.content_type = STREAM_CONTENT_TYPE;
      d.item_type = itemTypeOf(d.content_type, d.action_type);
      d.last_upload = { mode: 'stream', key: body.key, multipart_id: null };
      d.upload = null;
      d.updated_at = now();
    });
    if (!finished) throw notFound('no such item');
    if (replaced) await storage.delete(replaced).catch(() => {});
    return view();
  }

  // Checks the parts the client lists against those in storage, as S3
  // would, then assembles the object. Returns { size, checksum } with the
  // multipart ETag S3 gives such an object.
  async function completeMultipart(upload, body) {
    if (!upload.multipart_id) throw new HttpError(409, 'the upload is not ready yet');
    if (!body.multipart) throw invalid('this upload is multipart: send "multipart" with its id and parts');
    if (body.multipart.id !== upload.multipart_id) throw new HttpError(409, '"multipart.id" is not this item\'s upload');
    const stored = storage.uploadedParts(upload.multipart_id);
    if (!stored) throw new HttpError(409, 'the multipart upload is no longer open');
    const etags = body.multipart.parts;
    const md5s = etags.map((etag, i) => {
      const part = stored.get(i + 1);
      if (!part) throw invalid(`part ${i + 1} was never uploaded`);
      if (normalizeEtag(etag) !== part.md5) throw invalid(`the ETag of part ${i + 1} does not match the stored part`);
      if (i < etags.length - 1 && part.size < PART_SIZE) {
        throw invalid(`part ${i + 1} is smaller than 5 MiB and is not the last part`);
      }
      return part.md5;
    });
    await storage.completeMultipart(upload.key, upload.multipart_id, etags);
    const head = await storage.head(upload.key);
    if (!head) throw new HttpError(502, 'object storage lost the completed object');
    return { size: head.size, checksum: multipartEtag(md5s) };
  }
};

module.exports.organizationOf = organizationOf;
