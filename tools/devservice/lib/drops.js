'use strict';

// Drops (the user's uploaded items) and collections, kept in two store
// documents so they survive a restart:
//
//   drops        {"drops": [<drop>, ...]}
//   collections  {"collections": [<collection>, ...]}
//
// A drop as stored:
//   {"slug": "k3v9q0x2ma", "uuid": "0190...", "user_id": 101, "name": "clip.webm",
//    "content_type": "video/webm", "action_type": "vi", "item_type": "video",
//    "source": "desktop", "file_size": 12582912,
//    "created_at": "2026-01-01T10:00:00.000Z", "updated_at": "...",
//    "view_counter": 0, "favorite": false,
//    "trashed_at": null,                  (a time once moved to the trash)
//    "security": null,                    (or see applySecurity below)
//    "checksum": null,                    (the stored object's ETag, without quotes)
//    "organization_hashid": null,         (the organisation it was created in)
//    "object_key": null,                  (the finished object in the bucket)
//    "generation": 1,                     (counts uploads, so each gets its own key)
//    "upload": null,                      (the open upload, see below)
//    "last_upload": null}                 (the finished one, to answer a repeated completion)
//
// An open upload: {"mode": "form" | "multipart", "key": "u101/<slug>/1/clip.webm",
// "multipart_id": "<id>" (multipart only), "parts": 10 (addresses handed out),
// "content_type": "video/webm"}. Its completion turns it into the drop's object.
//
// A collection: {"id": "p2x8c1ke", "user_id": 101, "name": "Team", "created_at": "...",
// "updated_at": "...", "slugs": ["<newest added first>", ...], "security": null}.
//
// Everything here is synchronous, so one request's read-modify-write never
// interleaves with another's.

const crypto = require('crypto');
const { HttpError } = require('./router');

const DROPS_DOC = 'drops';
const COLLECTIONS_DOC = 'collections';
const EMPTY_DROPS = { drops: [] };
const EMPTY_COLLECTIONS = { collections: [] };

// Action type texts the client sends, and what kind of item each makes when
// the content type does not say more.
const ACTION_TYPES = {
  fu: 'file', sc: 'image', as: 'image', vi: 'video', av: 'video',
  gi: 'gif', ag: 'gif', au: 'audio', bo: 'video',
};

// Sharing options of a drop or collection.
const SHARING_OPTIONS = [
  { name: 'un', label: 'Anyone with the link', type: 'checkbox' },
  { name: 'pw', label: 'Password protected', type: 'password' },
  { name: 'su', label: 'Specific people', type: 'email' },
];
const SHARING_CODES = new Set(SHARING_OPTIONS.map((o) => o.name));
const EXPIRES_CODES = new Set(['ti', 'vi', 'ne']);

const ALNUM = 'abcdefghijklmnopqrstuvwxyz0123456789';

function randomId(length) {
  let out = '';
  for (let i = 0; i < length; i++) out += ALNUM[crypto.randomInt(ALNUM.length)];
  return out;
}

function now() {
  return new Date().toISOString();
}

function itemTypeOf(contentType, actionType) {
  const kind = ACTION_TYPES[actionType] || 'file';
  if (kind === 'gif' || contentType === 'image/gif') return 'gif';
  if (contentType.startsWith('image/')) return 'image';
  if (contentType.startsWith('video/')) return 'video';
  if (contentType.startsWith('audio/')) return 'audio';
  return kind;
}

// Newest first; drops made in the same millisecond by order of creation.
function byNewest(a, b) {
  if (a.created_at !== b.created_at) return a.created_at < b.created_at ? 1 : -1;
  return (b.seq || 0) - (a.seq || 0);
}

function refuse(message) {
  return new HttpError(422, message, undefined, { body: { errors: [message] } });
}

// Applies the security part of an update body to a stored security record
// (or null) and returns the new record. Body keys: "sharing" (required),
// "password" for "pw", "specific_users" and "notify" for "su", and the expiry
// keys "expires" ("ti", "vi", "ne" or ""), "expires_at" (a time or "") and
// "expires_after_views" (a whole number, its text, or ""). Expiry keys that
// are not sent keep their values; "expires": "ne" clears both limits.
function applySecurity(current, body) {
  const sec = {
    sharing: 'un', password: null, specific_users: [], notify: false,
    expires: null, expires_at: null, expires_after_views: null,
    ...(current || {}),
  };
  const { sharing } = body;
  if (typeof sharing !== 'string' || !SHARING_CODES.has(sharing)) {
    throw refuse(`"sharing" must be one of ${[...SHARING_CODES].join(', ')}`);
  }
  if (sharing === 'pw') {
    if (body.password !== undefined && (typeof body.password !== 'string' || body.password === '')) {
      throw refuse('Password can\'t be blank');
    }
    const password = body.password !== undefined ? body.password : sec.sharing === 'pw' ? sec.password : null;
    if (!password) throw refuse('Password can\'t be blank');
    sec.password = password;
    sec.specific_users = [];
  } else if (sharing === 'su') {
    const users = body.specific_users;
    if (!Array.isArray(users) || users.length === 0 || !users.every((u) => typeof u === 'string' && /^[^\s@]+@[^\s@]+$/.test(u))) {
      throw refuse('"specific_users" must list e-mail addresses');
    }
    if (body.notify !== undefined && typeof body.notify !== 'boolean') throw refuse('"notify" must be true or false');
    sec.specific_users = [...new Set(users)];
    sec.notify = body.notify === true;
    sec.password = null;
  } else {
    sec.password = null;
    sec.specific_users = [];
  }
  sec.sharing = sharing;

  if (body.expires_at !== undefined) {
    if (body.expires_at === '' || body.expires_at === null) sec.expires_at = null;
    else if (typeof body.expires_at === 'string' && !Number.isNaN(Date.parse(body.expires_at))) {
      sec.expires_at = new Date(body.expires_at).toISOString();
    } else throw refuse('"expires_at" must be a time');
  }
  if (body.expires_after_views !== undefined) {
    const views = body.expires_after_views;
    if (views === '' || views === null) sec.expires_after_views = null;
    else if (Number.isSafeInteger(views) && views > 0) sec.expires_after_views = views;
    else if (typeof views === 'string' && /^\+?\d{1,15}$/.test(views) && Number(views) > 0) sec.expires_after_views = Number(views);
    else throw refuse('"expires_after_views" must be a whole number above 0');
  }
  if (body.expires !== undefined) {
    if (body.expires === '' || body.expires === null) sec.expires = null;
    else if (typeof body.expires === 'string' && EXPIRES_CODES.has(body.expires)) sec.expires = body.expires;
    else throw refuse('"expires" must be "ti", "vi", "ne" or empty');
    if (sec.expires === 'ne') {
      sec.expires_at = null;
      sec.expires_after_views = null;
    }
  }
  return sec;
}

function isRestricted(sec) {
  return Boolean(sec) && (sec.sharing !== 'un' || sec.expires_at !== null || sec.expires_after_views !== null);
}

// Whether a drop's share page is past its limits; `at` in ms.
function isExpired(sec, viewCounter, at = Date.now()) {
  if (!sec) return false;
  if (sec.expires_at && Date.parse(sec.expires_at) <= at) return true;
  return sec.expires_after_views !== null && sec.expires_after_views !== undefined && viewCounter >= sec.expires_after_views;
}

function securityJson(sec) {
  if (!sec) return null;
  return {
    password: sec.password ?? null,
    sharing: sec.sharing ?? null,
    expires: sec.expires ?? null,
    expires_after_views: sec.expires_after_views ?? null,
    expires_at: sec.expires_at ?? null,
    specific_users: Array.isArray(sec.specific_users) ? [...sec.specific_users] : [],
  };
}

// The security form of a drop: the options, the one in force, the people.
function securityForm(sec) {
  return {
    current_option: sec ? sec.sharing : 'un',
    options: SHARING_OPTIONS.map((o) => ({ ...o })),
    users: sec && Array.isArray(sec.specific_users) ? [...sec.specific_users] : [],
    password_set: Boolean(sec && sec.password),
    expiration: {
      expires: sec ? sec.expires ?? null : null,
      expires_at: sec ? sec.expires_at ?? null : null,
      expires_after_views: sec ? sec.expires_after_views ?? null : null,
    },
  };
}

// The object key of an upload: readable, and safe in a path and a form.
function objectKey(drop, generation) {
  const dot = drop.name.lastIndexOf('.');
  const ext = dot > 0 ? drop.name.slice(dot).replace(/[^A-Za-z0-9.]/g, '').slice(0, 16) : '';
  const stem = (dot > 0 ? drop.name.slice(0, dot) : drop.name).replace(/[^A-Za-z0-9._-]+/g, '_').slice(0, 80) || 'file';
  return `u${drop.user_id}/${drop.slug.replace(/[^A-Za-z0-9_-]/g, '_')}/${generation}/${stem}${ext}`;
}

class Drops {
  constructor(store, auth) {
    this.store = store;
    this.auth = auth;
  }

  // ---- drops ----

  all() {
    return this.store.get(DROPS_DOC, EMPTY_DROPS).drops;
  }

  updateAll(fn) {
    return this.store.update(DROPS_DOC, (doc) => {
      fn(doc.drops, doc);
      return doc;
    }, EMPTY_DROPS);
  }

  // view: "all" (not trashed), "favorite" (not trashed) or "trash".
  listFor(userId, view = 'all') {
    return this.all()
      .filter((d) => d.user_id === userId)
      .filter((d) => (view === 'trash' ? d.trashed_at : !d.trashed_at))
      .filter((d) => view !== 'favorite' || d.favorite)
      .sort(byNewest);
  }

  // A drop of the user by slug (or, failing that, by uuid). Trashed drops
  // count only with { trashed: true }.
  find(userId, id, { trashed = false } = {}) {
    const mine = this.all().filter((d) => d.user_id === userId && (trashed || !d.trashed_at));
    return mine.find((d) => d.slug === id) || mine.find((d) => d.uuid === id) || null;
  }

  findByUuid(uuid) {
    return this.all().find((d) => d.uuid === uuid) || null;
  }

  findBySlug(slug) {
    return this.all().find((d) => d.slug === slug) || null;
  }

  newSlug() {
    const taken = new Set(this.all().map((d) => d.slug));
    let slug;
    do slug = randomId(10); while (taken.has(slug));
    return slug;
  }

  // Builds a new drop record from checked fields; insert() stores it.
  make(userId, fields) {
    const at = fields.created_at || now();
    const contentType = fields.content_type || 'application/octet-stream';
    const actionType = fields.action_type || 'fu';
    return {
      slug: fields.slug || this.newSlug(),
      uuid: fields.uuid || crypto.randomUUID(),
      user_id: userId,
      name: fields.name,
      content_type: contentType,
      action_type: actionType,
      item_type: itemTypeOf(contentType, actionType),
      source: fields.source || 'desktop',
      file_size: fields.file_size || 0,
      created_at: at,
      updated_at: fields.updated_at || at,
      view_counter: fields.view_counter || 0,
      favorite: fields.favorite === true,
      trashed_at: fields.trashed_at || null,
      security: fields.security || null,
      checksum: fields.checksum || null,
      organization_hashid: fields.organization_hashid || null,
      object_key: fields.object_key || null,
      generation: fields.generation || 0,
      upload: null,
      last_upload: null,
    };
  }

  // Stores new drops; refuses slugs or uuids already in use with 409.
  insert(...drops) {
    this.updateAll((list) => {
      for (const drop of drops) {
        if (list.some((d) => d.slug === drop.slug)) throw new HttpError(409, `slug already in use: ${drop.slug}`);
        if (list.some((d) => d.uuid === drop.uuid)) throw new HttpError(409, `uuid already in use: ${drop.uuid}`);
        const seq = list.reduce((max, d) => Math.max(max, d.seq || 0), 0) + 1;
        list.push({ ...drop, seq });
      }
    });
    return drops.map((d) => this.findBySlug(d.slug));
  }

  // Changes the drop with this slug through fn(drop) and returns the new
  // record, or null when it is gone.
  update(slug, fn) {
    let updated = null;
    this.updateAll((list) => {
      const drop = list.find((d) => d.slug === slug);
      if (!drop) return;
      fn(drop);
      updated = drop;
    });
    return updated;
  }

  // Removes a drop and takes it out of every collection.
  remove(slug) {
    let removed = null;
    this.updateAll((list) => {
      const i = list.findIndex((d) => d.slug === slug);
      if (i >= 0) removed = list.splice(i, 1)[0];
    });
    this.updateCollections((list) => {
      for (const c of list) c.slugs = c.slugs.filter((s) => s !== slug);
    });
    return removed;
  }

  // ---- collections ----

  collections() {
    return this.store.get(COLLECTIONS_DOC, EMPTY_COLLECTIONS).collections;
  }

  updateCollections(fn) {
    return this.store.update(COLLECTIONS_DOC, (doc) => {
      fn(doc.collections);
      return doc;
    }, EMPTY_COLLECTIONS);
  }

  collectionsFor(userId) {
    return this.collections().filter((c) => c.user_id === userId).sort(byNewest);
  }

  findCollection(userId, id) {
    return this.collections().find((c) => c.user_id === userId && c.id === id) || null;
  }

  createCollection(userId, name) {
    const taken = new Set(this.collections().map((c) => c.id));
    let id;
    do id = randomId(8); while (taken.has(id));
    const at = now();
    const collection = { id, user_id: userId, name, created_at: at, updated_at: at, slugs: [], security: null };
    this.updateCollections((list) => {
      collection.seq = list.reduce((max, c) => Math.max(max, c.seq || 0), 0) + 1;
      list.push(collection);
    });
    return collection;
  }

  updateCollection(id, fn) {
    let updated = null;
    this.updateCollections((list) => {
      const c = list.find((x) => x.id === id);
      if (!c) return;
      fn(c);
      c.updated_at = now();
      updated = c;
    });
    return updated;
  }

  removeCollection(id) {
    let removed = null;
    this.updateCollections((list) => {
      const i = list.findIndex((c) => c.id === id);
      if (i >= 0) removed = list.splice(i, 1)[0];
    });
    return removed;
  }

  // The answers of one request, from one reading of the documents.
  view(api) {
    return new View(this, api);
  }
}

// Builds the JSON of drops and collections as the client decodes them.
class View {
  constructor(drops, api) {
    this.api = api;
    this.auth = drops.auth;
    this.drops = drops.all();
    this.collections = drops.collections();
    this.liveSlugs = new Map();
    for (const d of this.drops) if (!d.trashed_at) this.liveSlugs.set(d.slug, d);
  }

  // The collection's drops that are not in the trash, newest added first.
  dropsOf(collection) {
    return collection.slugs
      .map((s) => this.liveSlugs.get(s))
      .filter((d) => d && d.user_id === collection.user_id);
  }

  // options.items: the drops to list under "items" (left out when not
  // given); options.thumb as in drop().
  collection(collection, { items, thumb } = {}) {
    const owner = this.auth.findUser(collection.user_id);
    const json = {
      id: collection.id,
      name: collection.name,
      items_count: this.dropsOf(collection).length,
      created_at: collection.created_at,
      updated_at: collection.updated_at,
      share_url: `${this.api}/c/${encodeURIComponent(collection.id)}`,
      onboarding: false,
      email: owner ? owner.email : null,
      security: securityJson(collection.security),
      has_security: isRestricted(collection.security),
      user_id: collection.user_id,
    };
    if (items) json.items = items.map((d) => this.drop(d, { thumb }));
    return json;
  }

  // options.thumb: {width, height} asked for, added to the thumbnail address.
  drop(drop, { thumb } = {}) {
    const { api } = this;
    const slug = encodeURIComponent(drop.slug);
    const share = `${api}/d/${slug}`;
    const content = `${api}/content/${slug}/${encodeURIComponent(drop.name)}`;
    let thumbnail = `${api}/thumbnails/${slug}`;
    if (thumb && (thumb.width || thumb.height)) {
      const q = new URLSearchParams();
      if (thumb.width) q.set('width', thumb.width);
      if (thumb.height) q.set('height', thumb.height);
      thumbnail += `?${q}`;
    }
    const collections = this.collections
      .filter((c) => c.user_id === drop.user_id && c.slugs.includes(drop.slug))
      .sort(byNewest)
      .map((c) => this.collection(c));
    let organization = null;
    if (drop.organization_hashid) {
      const owner = this.auth.findUser(drop.user_id);
      const org = owner && owner.organizations.find((o) => o.hashid === drop.organization_hashid);
      if (org) {
        organization = {
          id: org.id,
          hashid: org.hashid,
          preferences: { items_retention: org.preferences?.items_retention ?? null },
        };
      }
    }
    return {
      slug: drop.slug,
      name: drop.name,
      created_at: drop.created_at,
      updated_at: drop.updated_at,
      item_type: drop.item_type,
      view_counter: drop.view_counter,
      content_url: content,
      disabled_reason: null,
      remote_url: share,
      onboarding: false,
      isFailedUpload: false,
      source: drop.source,
      thumbnail_url: thumbnail,
      collections,
      download_url: `${content}?download=1`,
      embed_url: `${share}?embed=1`,
      favorite: drop.favorite,
      share_url: share,
      security: securityJson(drop.security),
      checksum: drop.checksum,
      has_security: isRestricted(drop.security),
      user_id: drop.user_id,
      uuid: drop.uuid,
      organization,
      // Not read by the client; useful to a person and to tests.
      content_type: drop.content_type,
      file_size: drop.file_size,
      action_type: drop.action_type,
      uploaded: Boolean(drop.object_key),
      upload_pending: Boolean(drop.upload),
      trashed_at: drop.trashed_at,
    };
  }
}

module.exports = {
  Drops,
  ACTION_TYPES,
  SHARING_OPTIONS,
  applySecurity,
  isExpired,
  isRestricted,
  securityJson,
  securityForm,
  objectKey,
  itemTypeOf,
  now,
  DROPS_DOC,
  COLLECTIONS_DOC,
};
