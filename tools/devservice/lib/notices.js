'use strict';

// In-app notices the service keeps for each user, in the store document
// "notifications":
//
//   {"next_id": 1, "notifications": [<notice>, ...]}
//
// A notice: {"id": "7", "user_id": 101, "title": "Welcome", "body": "...",
// "message_type": "info", "action_link": null, "action_text": null,
// "object_link": null, "image_url": null, "viewed_at": null,
// "created_at": "2026-01-01T10:00:00.000Z"}. The id is a text. A notice
// whose "viewed_at" is null is unread. Answers carry times in the client's
// form, "2026-01-01T10:00:00.000+0000". A notice seeded with "created_at_text"
// is answered with that text as its "created_at" (a date the client cannot
// read); it is ordered by the time it was stored.

const { HttpError } = require('./router');

const DOC = 'notifications';
const EMPTY = { next_id: 1, notifications: [] };
const TEXT_KEYS = ['title', 'action_text'];
const LINK_KEYS = ['action_link', 'object_link', 'image_url'];
const TIME_KEYS = ['created_at', 'viewed_at'];

function invalid(message) {
  return new HttpError(400, message);
}

function isUrl(text) {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

function time(value, key) {
  if (typeof value !== 'string' || Number.isNaN(Date.parse(value))) throw invalid(`"${key}" must be a time`);
  return new Date(value).toISOString();
}

// Checks the fields of a new notice (the seeding hook's body).
function checkNotice(fields) {
  if (fields === null || typeof fields !== 'object' || Array.isArray(fields)) throw invalid('a notice must be an object');
  if (typeof fields.body !== 'string') throw invalid('"body" must be a text');
  const out = { body: fields.body, message_type: 'info' };
  if (fields.message_type !== undefined) {
    if (typeof fields.message_type !== 'string') throw invalid('"message_type" must be a text');
    out.message_type = fields.message_type;
  }
  for (const key of TEXT_KEYS) {
    if (fields[key] === undefined || fields[key] === null) out[key] = null;
    else if (typeof fields[key] === 'string') out[key] = fields[key];
    else throw invalid(`"${key}" must be a text`);
  }
  for (const key of LINK_KEYS) {
    if (fields[key] === undefined || fields[key] === null) out[key] = null;
    else if (typeof fields[key] === 'string' && isUrl(fields[key])) out[key] = fields[key];
    else throw invalid(`"${key}" must be an absolute address`);
  }
  if (fields.created_at_text !== undefined) {
    if (typeof fields.created_at_text !== 'string') throw invalid('"created_at_text" must be a text');
    out.created_at_text = fields.created_at_text;
  }
  out.created_at = fields.created_at === undefined ? null : time(fields.created_at, 'created_at');
  out.viewed_at = fields.viewed_at === undefined || fields.viewed_at === null ? null : time(fields.viewed_at, 'viewed_at');
  return out;
}

// "2026-01-01T10:00:00.000Z" as "2026-01-01T10:00:00.000+0000".
function serviceTime(iso) {
  return typeof iso === 'string' ? iso.replace(/Z$/, '+0000') : iso;
}

function noticeJson(n) {
  const json = { id: n.id, body: n.body, message_type: n.message_type };
  for (const key of [...TEXT_KEYS, ...LINK_KEYS]) json[key] = n[key];
  for (const key of TIME_KEYS) json[key] = serviceTime(n[key]);
  if (typeof n.created_at_text === 'string') json.created_at = n.created_at_text;
  return json;
}

class Notices {
  constructor(store) {
    this.store = store;
  }

  all() {
    return this.store.get(DOC, EMPTY).notifications;
  }

  // Adds checked notices for a user. Those without "created_at" get the
  // current time, one millisecond apart, so the last one given is the newest.
  add(userId, list) {
    const added = [];
    const base = Date.now() - list.length;
    this.store.update(DOC, (doc) => {
      list.forEach((fields, i) => {
        const notice = {
          id: String(doc.next_id++),
          user_id: userId,
          ...fields,
          created_at: fields.created_at || new Date(base + i + 1).toISOString(),
        };
        doc.notifications.push(notice);
        added.push(notice);
      });
      return doc;
    }, EMPTY);
    return added;
  }

  // Newest first. viewedOnly: only viewed notices; createdBefore: only
  // notices created before that time (ms).
  list(userId, { viewedOnly = false, createdBefore = null, limit = 10 } = {}) {
    return this.all()
      .filter((n) => n.user_id === userId)
      .filter((n) => !viewedOnly || n.viewed_at !== null)
      .filter((n) => createdBefore === null || Date.parse(n.created_at) < createdBefore)
      .sort((a, b) => Date.parse(b.created_at) - Date.parse(a.created_at) || Number(b.id) - Number(a.id))
      .slice(0, limit);
  }

  // Marks a notice viewed (now) or unread again. Null when the user has no
  // notice with that id.
  setViewed(userId, id, viewed) {
    let changed = null;
    this.store.update(DOC, (doc) => {
      const n = doc.notifications.find((x) => x.user_id === userId && x.id === id);
      if (n) {
        if (!viewed) n.viewed_at = null;
        else if (n.viewed_at === null) n.viewed_at = new Date().toISOString();
        changed = n;
      }
      return doc;
    }, EMPTY);
    return changed;
  }
}

module.exports = { Notices, checkNotice, noticeJson };
