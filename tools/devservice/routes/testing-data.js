'use strict';

// Hooks for tests of the client that set up or inspect content directly,
// under /__test/ like the other hooks. Each names its user with "user_id"
// or with one of its "access_token"s.
//
//   POST /__test/items {"user_id": 101, "count"?: 25, <drop fields>...}
//        -> {"items": [<drop as the API answers it, plus "object_key">, ...]} newest first
//   GET  /__test/objects/<key>[?raw=1 | ?content=0]
//        -> {"key", "size", "etag", "content_type", "md5", "sha256", "base64"},
//           with content=0 the same without "base64", or with raw=1 the bytes
//           themselves
//   POST /__test/notifications {"user_id": 101, <notice fields>...}
//        or {"user_id": 101, "notifications": [{<notice fields>}, ...]}
//        -> {"notifications": [<notice>, ...]}

const crypto = require('crypto');
const { HttpError } = require('../lib/router');
const { applySecurity, objectKey, ACTION_TYPES } = require('../lib/drops');
const { checkNotice, noticeJson } = require('../lib/notices');
const { requireObject, invalid, notFound } = require('../lib/params');

const MAX_SEED = 1000;

// The drop fields a seed may set, checked. Times default to now, one
// second apart per drop so the first one seeded is the newest.
function checkSeed(body) {
  const out = {};
  const text = (key, re, what) => {
    if (body[key] === undefined) return;
    if (typeof body[key] !== 'string' || !re.test(body[key])) throw invalid(`"${key}" must be ${what}`);
    out[key] = body[key];
  };
  text('name', /^.{1,255}$/s, 'a text of 1 to 255 characters');
  text('slug', /^[^\x00-\x1f]{1,128}$/, 'a text of 1 to 128 characters');
  text('uuid', /^[\x21-\x7e]{1,100}$/, 'a text of 1 to 100 printable characters');
  text('content_type', /^[\w!#$&^.+-]+\/[\w!#$&^.+-]+$/, 'a MIME type');
  text('source', /^.{1,64}$/, 'a short text');
  text('checksum', /^.{1,128}$/, 'a short text');
  if (body.action_type !== undefined) {
    if (!ACTION_TYPES[body.action_type]) throw invalid(`"action_type" must be one of ${Object.keys(ACTION_TYPES).join(', ')}`);
    out.action_type = body.action_type;
  }
  for (const key of ['created_at', 'updated_at']) {
    if (body[key] === undefined) continue;
    if (typeof body[key] !== 'string' || Number.isNaN(Date.parse(body[key]))) throw invalid(`"${key}" must be a time`);
    out[key] = new Date(body[key]).toISOString();
  }
  for (const key of ['file_size', 'view_counter']) {
    if (body[key] === undefined) continue;
    if (!Number.isSafeInteger(body[key]) || body[key] < 0) throw invalid(`"${key}" must be a whole number`);
    out[key] = body[key];
  }
  for (const key of ['favorite', 'trashed', 'uploaded']) {
    if (body[key] !== undefined && typeof body[key] !== 'boolean') throw invalid(`"${key}" must be true or false`);
  }
  out.favorite = body.favorite === true;
  out.trashed = body.trashed === true;
  out.uploaded = body.uploaded !== false;
  if (body.security !== undefined && body.security !== null) out.security = applySecurity(null, requireObject(body.security));
  if (body.content !== undefined && body.content_base64 !== undefined) throw invalid('send "content" or "content_base64", not both');
  if (body.content !== undefined) {
    if (typeof body.content !== 'string') throw invalid('"content" must be a text');
    out.content = Buffer.from(body.content, 'utf8');
  }
  if (body.content_base64 !== undefined) {
    if (typeof body.content_base64 !== 'string') throw invalid('"content_base64" must be base64 text');
    out.content = Buffer.from(body.content_base64, 'base64');
  }
  if (out.content && !out.uploaded) throw invalid('"content" needs "uploaded" true');
  return out;
}

// "Shot.png" as the 3rd of many: "Shot 3.png".
function numbered(name, n) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? `${name.slice(0, dot)} ${n}${name.slice(dot)}` : `${name} ${n}`;
}

module.exports = function registerTestingData(router, service) {
  const { auth, drops, storage, notices } = service;

  function userOf(body) {
    if (body.user_id !== undefined) {
      if (!Number.isSafeInteger(body.user_id)) throw invalid('"user_id" must be a user id');
      const user = auth.findUser(body.user_id);
      if (!user) throw notFound('no such user');
      return user;
    }
    if (typeof body.access_token === 'string' && body.access_token !== '') {
      const session = auth.sessionOfAccess(body.access_token, { allowExpired: true });
      const user = session && auth.findUser(session.user_id);
      if (!user) throw notFound('no such access token');
      return user;
    }
    throw invalid('name the user with "user_id" or "access_token"');
  }

  router.post('/__test/items', async (ctx) => {
    const body = requireObject(ctx.body);
    const user = userOf(body);
    const count = body.count === undefined ? 1 : body.count;
    if (!Number.isSafeInteger(count) || count < 1 || count > MAX_SEED) throw invalid(`"count" must be from 1 to ${MAX_SEED}`);
    const seed = checkSeed(body);
    if (count > 1 && (seed.slug || seed.uuid)) throw invalid('"slug" and "uuid" name one drop: leave them out with "count"');

    const base = seed.created_at ? Date.parse(seed.created_at) : Date.now();
    const made = [];
    for (let i = 0; i < count; i++) {
      const name = seed.name ? (count > 1 ? numbered(seed.name, i + 1) : seed.name) : `Drop ${made.length + 1}.png`;
      const at = new Date(base - i * 1000).toISOString();
      const drop = drops.make(user.id, {
        ...seed,
        name,
        content_type: seed.content_type || (name.toLowerCase().endsWith('.png') ? 'image/png' : 'application/octet-stream'),
        created_at: at,
        updated_at: seed.updated_at || at,
        trashed_at: seed.trashed ? at : null,
        organization_hashid: user.last_accessed_org_hashid,
        generation: 1,
      });
      if (seed.uploaded) {
        drop.object_key = objectKey(drop, 1);
        drop.last_upload = { mode: 'form', key: drop.object_key, multipart_id: null };
      }
      made.push(drop);
    }
    // Check for taken slugs and uuids before storing any object.
    const taken = drops.all();
    for (const d of made) {
      if (taken.some((t) => t.slug === d.slug || t.uuid === d.uuid)) throw new HttpError(409, 'slug or uuid already in use');
    }
    if (seed.content) {
      for (const d of made) {
        const { etag } = await storage.put(d.object_key, seed.content, d.content_type);
        d.checksum = seed.checksum || etag;
        d.file_size = seed.content.length;
      }
    }
    const stored = drops.insert(...made);
    const v = drops.view(service.api);
    return { items: stored.map((d) => ({ ...v.drop(d), object_key: d.object_key })) };
  });

  router.get('/__test/objects/*key', async (ctx) => {
    const { key } = ctx.params;
    if (!key) throw invalid('name the object: /__test/objects/<key>');
    const object = await storage.get(key);
    if (!object) throw notFound('no such object');
    if (ctx.query.get('raw') === '1') {
      const bytes = Buffer.from(await object.body.transformToByteArray());
      ctx.send(200, bytes, {
        'Content-Type': 'application/octet-stream',
        'Content-Length': bytes.length,
        'X-Object-Size': String(bytes.length),
        ETag: `"${object.etag}"`,
      });
      return undefined;
    }
    const description = { key, size: 0, etag: object.etag, content_type: object.contentType || null };
    const md5 = crypto.createHash('md5');
    const sha256 = crypto.createHash('sha256');
    if (ctx.query.get('content') === '0') {
      // Tens of MiB: hashed as they come, never held whole or encoded, which
      // on a loaded machine takes a good part of a minute.
      for await (const chunk of object.body) {
        description.size += chunk.length;
        md5.update(chunk);
        sha256.update(chunk);
      }
      return { ...description, md5: md5.digest('hex'), sha256: sha256.digest('hex') };
    }
    const bytes = Buffer.from(await object.body.transformToByteArray());
    return {
      ...description,
      size: bytes.length,
      md5: md5.update(bytes).digest('hex'),
      sha256: sha256.update(bytes).digest('hex'),
      base64: bytes.toString('base64'),
    };
  });

  router.post('/__test/notifications', (ctx) => {
    const body = requireObject(ctx.body);
    const user = userOf(body);
    let list;
    if (body.notifications !== undefined) {
      if (!Array.isArray(body.notifications)) throw invalid('"notifications" must be a list');
      list = body.notifications.map(checkNotice);
    } else {
      const { user_id: _id, access_token: _token, ...fields } = body;
      list = [checkNotice(fields)];
    }
    return { notifications: notices.add(user.id, list).map(noticeJson) };
  });
};
