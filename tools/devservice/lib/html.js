'use strict';

// Small HTML pages for the links the service hands out (share pages,
// request links), so a browser opening them shows something.

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

// body: HTML already escaped by the caller.
function page(title, body) {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head>
<body>
<h1>${escapeHtml(title)}</h1>
${body}
</body></html>
`;
}

function sendPage(ctx, status, title, body, headers = {}) {
  ctx.send(status, page(title, body), { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', ...headers });
}

module.exports = { escapeHtml, page, sendPage };
