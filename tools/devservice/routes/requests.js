'use strict';

// Request links: a page through which somebody else records or uploads
// content for the user.
//
//   POST /api/v5/request_contents
//        {"name", "message", "collect_logs", "content_type", "custom_id"?, "log_collection_domain"?}
//     -> {"meta": {"version": 1}, "data": {"request_content": {"id", "name", "message",
//         "content_type", "collect_logs", "custom_id", "log_collection_domain", "created_at",
//         "links": {"request_link": "<api>/r/<id>"}}}}
//   GET  /r/:id   the request page (HTML)
//
// Asking to collect logs without a "log_collection_domain" answers
// 422 {"errors": ["Log collection is not set up"]}: nowhere to send them.
// Kept in the store document "request-contents".

const crypto = require('crypto');
const { HttpError } = require('../lib/router');
const { requireObject, invalid } = require('../lib/params');
const { escapeHtml, sendPage } = require('../lib/html');

const DOC = 'request-contents';
const EMPTY = { request_contents: [] };
const CONTENT_TYPES = new Set(['video', 'image', 'file']);
const NO_LOGS = 'Log collection is not set up';

module.exports = function registerRequests(router, service) {
  const { auth, store } = service;

  function requestJson(r) {
    const { user_id: _owner, ...fields } = r;
    return { ...fields, links: { request_link: `${service.api}/r/${encodeURIComponent(r.id)}` } };
  }

  router.post('/api/v5/request_contents', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const body = requireObject(ctx.body);
    for (const key of ['name', 'message']) {
      if (typeof body[key] !== 'string') throw invalid(`"${key}" must be a text`);
    }
    if (typeof body.collect_logs !== 'boolean') throw invalid('"collect_logs" must be true or false');
    if (typeof body.content_type !== 'string' || !CONTENT_TYPES.has(body.content_type)) {
      throw invalid('"content_type" must be "video", "image" or "file"');
    }
    for (const key of ['custom_id', 'log_collection_domain']) {
      if (body[key] !== undefined && typeof body[key] !== 'string') throw invalid(`"${key}" must be a text`);
    }
    if (body.collect_logs && !body.log_collection_domain) {
      throw new HttpError(422, NO_LOGS, undefined, { body: { errors: [NO_LOGS] } });
    }
    const request = {
      id: crypto.randomBytes(6).toString('hex'),
      user_id: user.id,
      name: body.name,
      message: body.message,
      content_type: body.content_type,
      collect_logs: body.collect_logs,
      custom_id: body.custom_id || null,
      log_collection_domain: body.collect_logs ? body.log_collection_domain : null,
      created_at: new Date().toISOString(),
    };
    store.update(DOC, (doc) => {
      doc.request_contents.push(request);
      return doc;
    }, EMPTY);
    return { meta: { version: 1 }, data: { request_content: requestJson(request) } };
  });

  router.get('/r/:id', (ctx) => {
    const request = store.get(DOC, EMPTY).request_contents.find((r) => r.id === ctx.params.id);
    if (!request) {
      sendPage(ctx, 404, 'Not found', '<p>This request link does not exist.</p>');
      return;
    }
    const owner = auth.findUser(request.user_id);
    sendPage(ctx, 200, request.name || 'Request',
      `<p>${escapeHtml(request.message)}</p>
<p>Requested by ${escapeHtml(owner ? owner.email : 'someone')}: one ${escapeHtml(request.content_type)}.</p>`);
  });
};
