'use strict';

// Collections: named groups of the signed-in user's drops.
//
//   GET    /api/v4/collections            all of them, each with the first page of its drops
//                                         under "items" (per_page, default 10, as the client pages)
//   POST   /api/v4/collections            {"name"}
//   GET    /api/v4/collections/:id?page=0&per_page=10   one, with that page of drops
//   PUT    /api/v4/collections/:id        {"name"} to rename, {"sharing", ...} for security
//   DELETE /api/v4/collections/:id        the drops stay
//   POST   /api/v4/collection_items       {"collection_id", "item_id"} add a drop
//   DELETE /api/v4/collection_items       {"collection_id", "item_id"} take it out
//
// A collection's "id" is a text; "item_id" is a drop's slug. Drops in the
// trash are not listed and not counted. Refusals of a new collection answer
// 422 {"errors": ["..."]}.

const { HttpError } = require('../lib/router');
const { applySecurity } = require('../lib/drops');
const { requireObject, paging, thumbSize, notFound, invalid } = require('../lib/params');

function checkName(name) {
  if (typeof name !== 'string' || name.trim() === '') {
    throw new HttpError(422, 'Name can\'t be blank', undefined, { body: { errors: ['Name can\'t be blank'] } });
  }
  if (name.length > 255) {
    throw new HttpError(422, 'Name is too long', undefined, { body: { errors: ['Name is too long (at most 255 characters)'] } });
  }
  return name;
}

module.exports = function registerCollections(router, service) {
  const { auth, drops } = service;

  function findCollection(user, id) {
    const collection = drops.findCollection(user.id, id);
    if (!collection) throw notFound('no such collection');
    return collection;
  }

  router.get('/api/v4/collections', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const { perPage } = paging(ctx.query);
    const v = drops.view(service.api);
    // Only the first page: the rest comes page by page from GET /api/v4/collections/:id.
    return drops.collectionsFor(user.id).map((c) => v.collection(c, { items: v.dropsOf(c).slice(0, perPage) }));
  });

  router.post('/api/v4/collections', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const body = requireObject(ctx.body);
    const collection = drops.createCollection(user.id, checkName(body.name));
    return drops.view(service.api).collection(collection, { items: [] });
  });

  router.get('/api/v4/collections/:id', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const collection = findCollection(user, ctx.params.id);
    const { slice } = paging(ctx.query);
    const v = drops.view(service.api);
    return v.collection(collection, { items: slice(v.dropsOf(collection)), thumb: thumbSize(ctx.query) });
  });

  router.put('/api/v4/collections/:id', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const collection = findCollection(user, ctx.params.id);
    const body = requireObject(ctx.body);
    const name = body.name !== undefined ? checkName(body.name) : undefined;
    const security = body.sharing !== undefined ? applySecurity(collection.security, body) : undefined;
    if (name === undefined && security === undefined) throw invalid('nothing to change: send "name" or "sharing"');
    const updated = drops.updateCollection(collection.id, (c) => {
      if (name !== undefined) c.name = name;
      if (security !== undefined) c.security = security;
    });
    return drops.view(service.api).collection(updated);
  });

  router.delete('/api/v4/collections/:id', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const collection = findCollection(user, ctx.params.id);
    drops.removeCollection(collection.id);
    return { id: collection.id, deleted: true };
  });

  function link(ctx, add) {
    const user = auth.requireUser(ctx.req);
    const body = requireObject(ctx.body);
    for (const key of ['collection_id', 'item_id']) {
      if (typeof body[key] !== 'string' || body[key] === '') throw invalid(`"${key}" must be a non-empty text`);
    }
    const collection = findCollection(user, body.collection_id);
    const drop = drops.find(user.id, body.item_id);
    if (!drop) throw notFound('no such item');
    if (!add && !collection.slugs.includes(drop.slug)) throw notFound('the item is not in that collection');
    const updated = drops.updateCollection(collection.id, (c) => {
      c.slugs = c.slugs.filter((s) => s !== drop.slug);
      if (add) c.slugs.unshift(drop.slug);
    });
    const v = drops.view(service.api);
    return {
      message: add ? 'Item added to collection' : 'Item removed from collection',
      collection_id: collection.id,
      item_id: drop.slug,
      items_count: v.dropsOf(updated).length,
    };
  }

  router.post('/api/v4/collection_items', (ctx) => link(ctx, true));
  router.delete('/api/v4/collection_items', (ctx) => link(ctx, false));
};
