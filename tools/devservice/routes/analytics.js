'use strict';

// The analytics service and the usage and crash report service, as recorders.
//
//   PUT  /analytics/v1/track      {"userId", "event", "properties", "traits"?}
//   PUT  /analytics/v1/identify   {"type": "identify", "userId", "traits"}
//   PUT  /analytics/v1/alias      {"previousId", "userId"}
//        HTTP Basic: the write key as user name, an empty password.
//        -> 200 {"success": true}; 401 for other credentials; 400 for a bad body
//   POST /reports/v1/events       {"name", "properties": {<name>: <text>}}
//   POST /reports/v1/errors       {"error": {"domain", "code", "message"?}, "properties",
//                                  "attachments": [{"name", "content_type"?, "text"}]}
//        header X-App-Secret: the app secret.
//        -> 200 {"id": <seq>}; 401 for another secret; 400 for a bad body
//
// Test hooks:
//   GET    /__test/analytics[?kind=track]   {"calls": [...]}, every call in order of arrival
//   DELETE /__test/analytics                forget them: {"cleared": n}
//   POST   /__test/analytics/offline {"on": true, "mode"?: "503" | "drop"}
//          while on, the calls above are answered 503 (or their connection is cut)

const { HttpError } = require('../lib/router');
const { requireObject } = require('../lib/params');
const { AnalyticsRecorder, kindOfPath, ANALYTICS_PREFIX, REPORTS_PREFIX } = require('../lib/analytics');

// Error reports carry the newest log files.
const REPORT_BODY_LIMIT = 16 * 1024 * 1024;
const KINDS = new Set(['track', 'identify', 'alias', 'report-event', 'report-error']);

module.exports = function registerAnalytics(router, service) {
  const recorder = new AnalyticsRecorder();
  service.analytics = recorder;

  router.use((ctx) => {
    if (!recorder.offline.on) return false;
    const kind = kindOfPath(ctx.path);
    if (kind === null) return false;
    if (recorder.offline.mode === 'drop') {
      recorder.refuse(kind, ctx, 'dropped');
      ctx.req.socket.destroy();
    } else {
      recorder.refuse(kind, ctx, 503);
      ctx.json(503, { error: 'recorder offline' });
    }
    return true;
  });

  function answer(kind, ok) {
    return (ctx) => {
      const result = recorder.receive(kind, ctx);
      if (result.status !== 200) throw new HttpError(result.status, result.error);
      return ok(recorder.calls[recorder.calls.length - 1]);
    };
  }

  for (const kind of ['track', 'identify', 'alias']) {
    router.put(`${ANALYTICS_PREFIX}/${kind}`, answer(kind, () => ({ success: true })));
  }
  router.post(`${REPORTS_PREFIX}/events`, answer('report-event', (call) => ({ id: call.seq })));
  router.post(`${REPORTS_PREFIX}/errors`, answer('report-error', (call) => ({ id: call.seq })), {
    limit: REPORT_BODY_LIMIT,
  });

  router.get('/__test/analytics', (ctx) => {
    const kind = ctx.query.get('kind');
    if (kind !== null && !KINDS.has(kind)) throw new HttpError(400, `"kind" must be one of ${[...KINDS].join(', ')}`);
    return { calls: recorder.list({ kind: kind === null ? undefined : kind }) };
  });

  router.delete('/__test/analytics', () => ({ cleared: recorder.clear() }));

  router.post('/__test/analytics/offline', (ctx) => {
    const body = requireObject(ctx.body);
    return { offline: recorder.setOffline(body.on, body.mode === undefined ? '503' : body.mode) };
  });
};
