'use strict';

// In-app notices and achievements of the signed-in user:
//
//   GET   /api/v4/client_notifications?limit=10[&viewed=yes][&created_before=<time>]
//         newest first: a JSON array of notices; "viewed=yes" lists only
//         viewed ones, "created_before" only those created before that time
//   PATCH /api/v4/client_notifications/:id   {"viewed": true|false} -> the notice
//   GET   /api/v4/achievements
//         {"meta_achievements": {"beginner_level": {"achievements": [...], "completed": n}},
//          "disable_prize_steps": false, "data": {<the same meta_achievements>}}
//
// Notices come from the POST /__test/notifications hook. Achievements are
// worked out from what the user has done: "first_upload" (a drop with its
// file stored), "create_collection", "favorite_drop", "secure_drop" (a drop
// with security settings).

const { noticeJson } = require('../lib/notices');
const { isRestricted } = require('../lib/drops');
const { requireObject, queryInt, notFound, invalid } = require('../lib/params');

const MAX_LIMIT = 100;

module.exports = function registerNotifications(router, service) {
  const { auth, notices, drops } = service;

  router.get('/api/v4/client_notifications', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const limit = queryInt(ctx.query, 'limit', { fallback: 10, min: 1, max: MAX_LIMIT });
    const viewed = ctx.query.get('viewed');
    if (viewed !== null && viewed !== 'yes') throw invalid('"viewed" must be "yes" when given');
    const before = ctx.query.get('created_before');
    let createdBefore = null;
    if (before !== null) {
      createdBefore = Date.parse(before);
      if (Number.isNaN(createdBefore)) throw invalid('"created_before" must be a time');
    }
    return notices.list(user.id, { viewedOnly: viewed === 'yes', createdBefore, limit }).map(noticeJson);
  });

  router.patch('/api/v4/client_notifications/:id', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const body = requireObject(ctx.body);
    if (typeof body.viewed !== 'boolean') throw invalid('"viewed" must be true or false');
    const notice = notices.setViewed(user.id, ctx.params.id, body.viewed);
    if (!notice) throw notFound('no such notification');
    return noticeJson(notice);
  });

  router.get('/api/v4/achievements', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const mine = drops.listFor(user.id);
    const done = [];
    if (mine.some((d) => d.object_key)) done.push('first_upload');
    if (drops.collectionsFor(user.id).length > 0) done.push('create_collection');
    if (mine.some((d) => d.favorite)) done.push('favorite_drop');
    if (mine.some((d) => isRestricted(d.security))) done.push('secure_drop');
    const meta = { beginner_level: { achievements: done, completed: done.length } };
    return { meta_achievements: meta, disable_prize_steps: false, data: { meta_achievements: meta } };
  });
};

