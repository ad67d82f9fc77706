'use strict';

// The public links of drops and collections, so the addresses in the API's
// answers lead somewhere. No access token is needed.
//
//   GET /d/:slug                  share page (HTML); counts a view. "?embed=1" shows only
//                                 the content. Password drops need "?password=...";
//                                 drops for specific people answer 403; expired
//                                 ones (time or views used up) 410; trashed ones 404.
//   GET /c/:id                    collection page (HTML)
//   GET /content/:slug[/<name>]   the stored file; "?download=1" as an attachment
//   GET /thumbnails/:slug         the file itself for images, else a 1x1 PNG
//   GET /forms/account-deletion   the account-deletion request form (HTML); the
//                                 e-mail and plan come in the address fragment
//   GET /dashboard?token=...      the web dashboard (HTML) of the user whose access
//                                 token is given; 401 without a valid one. Every
//                                 opening is recorded (GET /__test/dashboard-visits).
//   The onboarding-steps page the main window shows is a file:
//   /downloads/webviews/prize-steps/index.html (routes/signin.js serves /downloads).

const { pipeline } = require('stream/promises');
const { isExpired } = require('../lib/drops');
const { escapeHtml, sendPage } = require('../lib/html');

const PLACEHOLDER_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  'base64',
);

module.exports = function registerPages(router, service) {
  const { drops, storage, log, auth } = service;
  const dashboardVisits = [];

  function liveDrop(slug) {
    const drop = drops.findBySlug(slug);
    return drop && !drop.trashed_at ? drop : null;
  }

  // Streams an object to the answer; false when storage has no such object.
  async function sendObject(ctx, key, headers) {
    const object = await storage.get(key);
    if (!object) return false;
    ctx.res.writeHead(200, {
      'Content-Type': object.contentType || 'application/octet-stream',
      'Content-Length': object.size,
      ETag: `"${object.etag}"`,
      'Cache-Control': 'no-store',
      ...headers,
    });
    if (ctx.method === 'HEAD') {
      object.body.destroy();
      ctx.res.end();
      return true;
    }
    try {
      await pipeline(object.body, ctx.res);
    } catch (err) {
      // A reader that went away is no fault of ours.
      if (err.code !== 'ERR_STREAM_PREMATURE_CLOSE') log(`api streaming ${key} failed: ${err.message}`);
      ctx.res.destroy();
    }
    return true;
  }

  router.get('/d/:slug', (ctx) => {
    const drop = liveDrop(ctx.params.slug);
    if (!drop) return sendPage(ctx, 404, 'Not found', '<p>There is no such drop.</p>');
    const sec = drop.security;
    if (isExpired(sec, drop.view_counter)) return sendPage(ctx, 410, 'Expired', '<p>This link has expired.</p>');
    if (sec && sec.sharing === 'su') {
      return sendPage(ctx, 403, 'Private', '<p>This drop is shared with specific people only.</p>');
    }
    if (sec && sec.sharing === 'pw' && ctx.query.get('password') !== sec.password) {
      return sendPage(ctx, 401, 'Password required',
        '<form method="get"><input type="password" name="password"><button>Open</button></form>');
    }
    drops.update(drop.slug, (d) => {
      d.view_counter += 1;
    });
    const content = `/content/${encodeURIComponent(drop.slug)}/${encodeURIComponent(drop.name)}`;
    const src = escapeHtml(content);
    let media;
    if (!drop.object_key) media = '<p>The file is still being uploaded.</p>';
    else if (drop.item_type === 'image' || drop.item_type === 'gif') media = `<img src="${src}" alt="${escapeHtml(drop.name)}">`;
    else if (drop.item_type === 'video') media = `<video controls src="${src}"></video>`;
    else media = `<p><a href="${src}?download=1">Download ${escapeHtml(drop.name)}</a></p>`;
    if (ctx.query.get('embed') === '1') return sendPage(ctx, 200, drop.name, media);
    return sendPage(ctx, 200, drop.name, `${media}\n<p>${drop.view_counter + 1} views</p>`);
  });

  router.get('/c/:id', (ctx) => {
    const collection = drops.collections().find((c) => c.id === ctx.params.id);
    if (!collection) return sendPage(ctx, 404, 'Not found', '<p>There is no such collection.</p>');
    const items = drops.view(service.api).dropsOf(collection)
      .map((d) => `<li><a href="/d/${escapeHtml(encodeURIComponent(d.slug))}">${escapeHtml(d.name)}</a></li>`);
    return sendPage(ctx, 200, collection.name, `<ul>\n${items.join('\n')}\n</ul>`);
  });

  async function content(ctx) {
    const drop = liveDrop(ctx.params.slug);
    const headers = {};
    if (ctx.query.get('download') === '1') {
      headers['Content-Disposition'] = `attachment; filename*=UTF-8''${encodeURIComponent(drop ? drop.name : 'file')}`;
    }
    if (drop && drop.object_key && (await sendObject(ctx, drop.object_key, headers))) return;
    ctx.send(404, 'not found\n', { 'Content-Type': 'text/plain; charset=utf-8' });
  }

  router.get('/content/:slug', content);
  router.get('/content/:slug/*name', content);

  router.get('/thumbnails/:slug', async (ctx) => {
    const drop = liveDrop(ctx.params.slug);
    if (drop && drop.object_key && drop.item_type === 'image' && (await sendObject(ctx, drop.object_key, {}))) return;
    ctx.send(200, PLACEHOLDER_PNG, { 'Content-Type': 'image/png', 'Content-Length': PLACEHOLDER_PNG.length });
  });

  router.get('/forms/account-deletion', (ctx) => {
    sendPage(ctx, 200, 'Account deletion',
      '<p>Ask for your account and all its data to be deleted.</p>' +
      '<form><label>E-mail <input name="email" id="email"></label> ' +
      '<label>Plan <input name="plan" id="plan"></label> <button type="submit">Request deletion</button></form>' +
      '<script>const p = new URLSearchParams(location.hash.slice(1));' +
      'document.getElementById("email").value = p.get("email") || "";' +
      'document.getElementById("plan").value = p.get("plan") || "";</script>');
  });

  router.get('/dashboard', (ctx) => {
    const token = ctx.query.get('token');
    const session = auth.sessionOfAccess(token);
    const user = session ? auth.findUser(session.user_id) : null;
    dashboardVisits.push({ signed_in: Boolean(user), user_id: user ? user.id : null });
    if (!user) return sendPage(ctx, 401, 'Sign in required', '<p>Sign in to see your dashboard.</p>');
    return sendPage(ctx, 200, 'Dashboard', `<p id="user">${escapeHtml(user.email || '')}</p>`);
  });

  router.get('/__test/dashboard-visits', (ctx) => {
    ctx.json(200, { visits: dashboardVisits });
  });
};
