'use strict';

// Stream uploads: a drop created for "application/x-mpegURL" gets a form
// route of the service that applies S3's ${filename} rule; segments and
// playlists land under the drop's prefix, and completing with a playlist's
// key makes the drop a stream.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const helpers = require('./helpers');
const { parseFormData } = require('../routes/streams');

const { serverForSuite, request, newUser, asUser, postForm, bytesOf } = helpers;

function between(text, tag) {
  const start = text.indexOf(`<${tag}>`);
  const end = text.indexOf(`</${tag}>`);
  assert.ok(start >= 0 && end > start, `answer has <${tag}>: ${text}`);
  return text.slice(start + tag.length + 2, end);
}

describe('stream uploads', { timeout: 30000 }, () => {
  let api;
  let as;

  serverForSuite(async (started) => {
    api = started.server.info.api;
    const user = await newUser(api, { plan_code: 'pro' });
    as = asUser(api, user.access_token);
  });

  const createStream = () => as('POST', '/api/v4/items', {
    body: { name: 'Recording.m3u8', file_size: 0, action_type: 'vi', uuid: crypto.randomUUID(), content_type: 'application/x-mpegURL' },
  });
  const object = async (key) => {
    const res = await fetch(`${api}/__test/objects/${key.split('/').map(encodeURIComponent).join('/')}?raw=1`, { signal: AbortSignal.timeout(5000) });
    return { status: res.status, bytes: Buffer.from(await res.arrayBuffer()) };
  };

  test('segments and playlists are stored under their own names; the playlist finishes the drop; a permanent delete removes them', async () => {
    const created = await createStream();
    assert.equal(created.status, 200, JSON.stringify(created.body));
    const d = created.body;
    assert.equal(d.url, `${api}/api/v4/streams/${d.slug}/form`);
    assert.equal(d.callback_url, `${api}/api/v4/items/${d.slug}/upload_complete`);
    assert.match(d.s3.key, /^u\d+\/[^/]+\/\d+\/\$\{filename\}$/);
    assert.equal(d.s3.success_action_status, '201');
    const prefix = d.s3.key.slice(0, -'${filename}'.length);

    const segments = [bytesOf(188 * 50, 3), bytesOf(188 * 70, 4)];
    for (const [i, bytes] of segments.entries()) {
      const posted = await postForm(d, bytes, `part0000${i}.ts`);
      assert.equal(posted.status, 201, posted.text);
      assert.equal(between(posted.text, 'Key'), `${prefix}part0000${i}.ts`);
      assert.equal(between(posted.text, 'ETag'), `"${crypto.createHash('md5').update(bytes).digest('hex')}"`);
    }
    const playlist = Buffer.from('#EXTM3U\r\n#EXT-X-ENDLIST\n');
    const posted = await postForm(d, playlist, 'upload.m3u8');
    assert.equal(posted.status, 201, posted.text);
    for (const [i, bytes] of segments.entries()) {
      const got = await object(`${prefix}part0000${i}.ts`);
      assert.equal(got.status, 200);
      assert.deepEqual(got.bytes, bytes);
    }

    const done = await as('PUT', new URL(d.callback_url).pathname, { body: { key: `${prefix}upload.m3u8`, checksum: between(posted.text, 'ETag') } });
    assert.equal(done.status, 200, JSON.stringify(done.body));
    const drop = (await as('GET', `/api/v4/items/${d.slug}`)).body;
    assert.equal(drop.uploaded, true);

    // The form is closed once the stream is finished.
    assert.equal((await postForm(d, segments[0], 'part00009.ts')).status, 403);

    assert.equal((await as('DELETE', `/api/v4/items/${d.slug}`, { body: { permanent: true } })).status, 200);
    assert.equal((await object(`${prefix}part00000.ts`)).status, 404);
  });

  test('refused forms: a name with a slash, a key outside the prefix, a completion with a segment key, no file part', async () => {
    const d = (await createStream()).body;
    const prefix = d.s3.key.slice(0, -'${filename}'.length);
    assert.equal((await postForm(d, bytesOf(10), '../x.ts')).status, 400);
    assert.equal((await postForm({ ...d, s3: { ...d.s3, key: 'u1/other/1/${filename}' } }, bytesOf(10), 'a.ts')).status, 403);
    assert.equal((await postForm(d, bytesOf(10), 'part00000.ts')).status, 201);
    const wrong = await as('PUT', new URL(d.callback_url).pathname, { body: { key: `${prefix}part00000.ts` } });
    assert.equal(wrong.status, 409);
    const missing = await as('PUT', new URL(d.callback_url).pathname, { body: { key: `${prefix}upload.m3u8` } });
    assert.equal(missing.status, 409);
    const form = new FormData();
    form.append('key', d.s3.key);
    const res = await fetch(d.url, { method: 'POST', body: form });
    assert.equal(res.status, 400);
  });

  test('the form reader takes fields and the file part, and refuses what is no form', () => {
    const body = Buffer.from('--b\r\nContent-Disposition: form-data; name="key"\r\n\r\np/${filename}\r\n' +
      '--b\r\nContent-Disposition: form-data; name="file"; filename="a.ts"\r\nContent-Type: video/MP2T\r\n\r\n\r\n--x\r\n' +
      '--b--\r\n');
    const form = parseFormData('multipart/form-data; boundary=b', body);
    assert.equal(form.fields.key, 'p/${filename}');
    assert.equal(form.file.filename, 'a.ts');
    assert.equal(form.file.contentType, 'video/MP2T');
    assert.equal(form.file.data.toString(), '\r\n--x');
    assert.equal(parseFormData('application/json', body), null);
    assert.equal(parseFormData('multipart/form-data; boundary=b', Buffer.from('--b\r\nContent-Disp')), null);
  });
});
