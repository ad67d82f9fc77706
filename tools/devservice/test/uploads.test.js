'use strict';

// Uploads: creating a drop opens a form or a multipart upload in object
// storage, the client sends the file there, and the completion address
// finishes the drop.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const helpers = require('./helpers');

const { serverForSuite, request, newUser, asUser, postForm, bytesOf } = helpers;
const MiB = 1024 * 1024;
const PART = 5 * MiB;

const md5 = (bytes) => crypto.createHash('md5').update(bytes).digest('hex');

// What the client takes from a form POST answer: the text between the
// first <Key> and </Key>, and between the first <ETag> and </ETag>.
function between(text, tag) {
  const start = text.indexOf(`<${tag}>`);
  const end = text.indexOf(`</${tag}>`);
  assert.ok(start >= 0 && end > start, `answer has <${tag}>: ${text}`);
  return text.slice(start + tag.length + 2, end);
}

// PUTs bytes to presigned part addresses as the client's uploader does.
async function putPart(url, bytes) {
  const res = await fetch(url, {
    method: 'PUT', body: bytes, headers: { 'Content-Length': String(bytes.length) },
    signal: AbortSignal.timeout(helpers.REQUEST_LIMIT_MS),
  });
  await res.arrayBuffer();
  return { status: res.status, etag: res.headers.get('etag') };
}

async function putParts(details, bytes, partSize = PART) {
  const etags = [];
  for (let i = 0; i * partSize < bytes.length; i++) {
    const put = await putPart(details.s3.put_url[i].url, bytes.subarray(i * partSize, (i + 1) * partSize));
    assert.equal(put.status, 200, `part ${i + 1}`);
    etags.push(put.etag);
  }
  return etags;
}

describe('uploads', { timeout: 30000 }, () => {
  let server;
  let api;
  let s3;
  let user;
  let as;

  const create = (fields, token) => (token ? asUser(api, token) : as)('POST', '/api/v4/items', {
    body: { action_type: 'fu', content_type: 'application/octet-stream', ...fields },
  });
  const object = (key, raw) => request(api, 'GET', `/__test/objects/${key.split('/').map(encodeURIComponent).join('/')}${raw ? '?raw=1' : ''}`);
  const complete = (details, body, token) => (token ? asUser(api, token) : as)('PUT', new URL(details.callback_url).pathname, { body });

  serverForSuite(async (started) => {
    server = started.server;
    api = server.info.api;
    s3 = server.info.s3;
    user = await newUser(api, { plan_code: 'pro' });
    as = asUser(api, user.access_token);
  });

  test('a file of one part: form fields, a 201 XML answer from storage, completion, same bytes back', async () => {
    const bytes = bytesOf(300 * 1024, 7);
    const uuid = crypto.randomUUID();
    const created = await create({ name: 'shot one.png', file_size: bytes.length, action_type: 'sc', uuid, content_type: 'image/png' });
    assert.equal(created.status, 200, JSON.stringify(created.body));
    const d = created.body;
    assert.equal(d.uuid, uuid);
    assert.equal(d.url, `${s3}/kivra-uploads`);
    assert.equal(d.callback_url, `${api}/api/v4/items/${d.slug}/upload_complete`);
    assert.equal(d.uploaded, false);
    for (const field of ['key', 'Policy', 'X-Amz-Signature', 'X-Amz-Credential', 'X-Amz-Date', 'X-Amz-Algorithm']) {
      assert.ok(d.s3[field], field);
    }
    assert.equal(d.s3.success_action_status, '201');
    assert.equal(d.s3['Content-Type'], 'image/png');
    assert.ok(Object.values(d.s3).every((v) => typeof v === 'string'), 'form fields are texts');
    assert.equal(d.s3.put_url, undefined);
    assert.match(d.s3['X-Amz-Credential'], /^S3RVER\/\d{8}\/us-east-1\/s3\/aws4_request$/);

    const posted = await postForm(d, bytes, 'shot one.png');
    assert.equal(posted.status, 201, posted.text);
    assert.match(posted.headers.get('content-type'), /xml/);
    const key = between(posted.text, 'Key');
    const etag = between(posted.text, 'ETag');
    assert.equal(key, d.s3.key);

    // Nothing is finished before the completion.
    assert.equal((await request(api, 'GET', new URL(d.content_url).pathname)).status, 404);

    // The checksum exactly as the client cuts it out of the XML.
    const done = await complete(d, { key, checksum: etag });
    assert.equal(done.status, 200, JSON.stringify(done.body));
    assert.equal(done.body.slug, d.slug);
    assert.equal(done.body.checksum, md5(bytes));
    assert.equal(done.body.uploaded, true);
    assert.equal(done.body.upload_pending, false);
    assert.equal(done.body.file_size, bytes.length);

    const stored = await object(key);
    assert.equal(stored.status, 200);
    assert.equal(stored.body.size, bytes.length);
    assert.equal(stored.body.content_type, 'image/png');
    assert.ok(Buffer.from(stored.body.base64, 'base64').equals(bytes));
    // Without the content: the same description, no "base64".
    const described = await request(api, 'GET', `/__test/objects/${key.split('/').map(encodeURIComponent).join('/')}?content=0`);
    assert.equal(described.status, 200);
    const { base64: _content, ...description } = stored.body;
    assert.deepEqual(described.body, description);

    const served = await fetch(d.content_url, { signal: AbortSignal.timeout(5000) });
    assert.equal(served.status, 200);
    assert.equal(served.headers.get('content-type'), 'image/png');
    assert.ok(Buffer.from(await served.arrayBuffer()).equals(bytes));

    // A completion sent again (its first answer lost) gets the same drop;
    // the same uuid created again is refused as already uploaded.
    const again = await complete(d, { key, checksum: etag });
    assert.equal(again.status, 200);
    assert.equal(again.body.checksum, md5(bytes));
    const dup = await create({ name: 'shot one.png', file_size: bytes.length, action_type: 'sc', uuid, content_type: 'image/png' });
    assert.equal(dup.status, 422);
    assert.equal(dup.body.message, 'item already uploaded');
    assert.equal(dup.body.slug, undefined, 'not a drop the client could take for a new one');
  });

  test('a file of three parts goes up through presigned PUTs and the completion assembles it', async () => {
    const bytes = bytesOf(12 * MiB, 3);
    const created = await create({ name: 'clip.webm', file_size: bytes.length, action_type: 'vi', content_type: 'video/webm', segment: 10 });
    assert.equal(created.status, 200, JSON.stringify(created.body));
    const d = created.body;
    assert.equal(d.url, undefined);
    assert.equal(typeof d.s3.multipart_id, 'string');
    assert.equal(d.s3.put_url.length, 10);
    assert.deepEqual(d.s3.put_url.map((p) => p.part_number), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    for (const [i, { url }] of d.s3.put_url.entries()) {
      const u = new URL(url);
      assert.equal(u.origin, s3);
      assert.equal(u.pathname, `/kivra-uploads/${d.s3.key}`);
      assert.equal(u.searchParams.get('uploadId'), d.s3.multipart_id);
      assert.equal(u.searchParams.get('partNumber'), String(i + 1));
      assert.ok(u.searchParams.get('X-Amz-Signature'));
    }

    const etags = await putParts(d, bytes);
    assert.equal(etags.length, 3);
    assert.equal((await object(d.s3.key)).status, 404, 'no object before the completion');

    const done = await complete(d, { key: d.s3.key, checksum: null, multipart: { id: d.s3.multipart_id, parts: etags } });
    assert.equal(done.status, 200, JSON.stringify(done.body));
    // The checksum S3 gives an object stored in parts, which the client
    // recomputes from its own file.
    const partMd5s = [0, 1, 2].map((i) => crypto.createHash('md5').update(bytes.subarray(i * PART, (i + 1) * PART)).digest());
    assert.equal(done.body.checksum, `${md5(Buffer.concat(partMd5s))}-3`);
    assert.equal(done.body.file_size, bytes.length);
    assert.equal(done.body.uploaded, true);

    const raw = await fetch(`${api}/__test/objects/${d.s3.key}?raw=1`, { signal: AbortSignal.timeout(5000) });
    assert.equal(raw.status, 200);
    assert.equal(raw.headers.get('x-object-size'), String(bytes.length));
    assert.ok(Buffer.from(await raw.arrayBuffer()).equals(bytes), 'the whole file, byte for byte');

    const again = await complete(d, { key: d.s3.key, checksum: null, multipart: { id: d.s3.multipart_id, parts: etags } });
    assert.equal(again.status, 200, 'a repeated completion answers the drop');
  });

  test('a completion held at work is running: another is refused with 409 until it ends', async () => {
    const bytes = bytesOf(6 * MiB, 5);
    const d = (await create({ name: 'held.bin', file_size: bytes.length, segment: 10 })).body;
    const etags = await putParts(d, bytes);
    const body = { key: d.s3.key, checksum: null, multipart: { id: d.s3.multipart_id, parts: etags } };
    const callback = new URL(d.callback_url).pathname;
    const hold = (fields) => request(api, 'POST', '/__test/hold-next', { body: { path: callback, ...fields } });
    const faultsLeft = async () => (await request(api, 'GET', '/__test/faults')).body.faults.length;
    assert.equal((await hold({ ms: 1, stage: 'later' })).status, 400);
    assert.equal((await hold({ ms: 3000, stage: 'work' })).status, 200);

    const first = complete(d, body);
    while ((await faultsLeft()) !== 0) await new Promise((resolve) => setTimeout(resolve, 20));
    const during = await complete(d, body);
    assert.equal(during.status, 409);
    assert.equal(during.body.error, 'a completion of this upload is already running');
    assert.equal((await first).status, 200);

    assert.equal((await as('GET', `/api/v4/items/${d.slug}`)).body.uploaded, true);

    // Held at its answer: nothing is running meanwhile.
    assert.equal((await hold({ ms: 1500, stage: 'answer' })).status, 200);
    const started = Date.now();
    const second = complete(d, body);
    while ((await faultsLeft()) !== 0) await new Promise((resolve) => setTimeout(resolve, 20));
    assert.equal((await complete(d, body)).status, 200);
    assert.equal((await second).status, 200);
    assert.ok(Date.now() - started >= 1500, 'the held answer came before its time');
  });

  test('form or multipart, and how many part addresses, follow the client\'s part sizing', async () => {
    const cases = [
      // [file_size, segment, expected addresses (0: form upload)]
      [0, undefined, 0],
      [1, undefined, 0],
      [PART, undefined, 0],
      [PART + 1, undefined, 10],
      [10 * PART, undefined, 10],
      [10 * PART + 1, undefined, 11],
      [1000, 10, 10],
      [1000, 1, 0],
      [PART + 1, 12, 12],
    ];
    for (const [size, segment, addresses] of cases) {
      const res = await create({ name: 'x.bin', file_size: size, segment });
      const what = `size ${size}, segment ${segment}`;
      assert.equal(res.status, 200, what);
      if (addresses === 0) {
        assert.equal(typeof res.body.url, 'string', what);
        assert.equal(res.body.s3.put_url, undefined, what);
      } else {
        assert.equal(res.body.s3.put_url.length, addresses, what);
        assert.equal(res.body.url, undefined, what);
      }
    }
  });

  test('completion refuses what does not match the upload, and then still completes', async () => {
    const bytes = bytesOf(PART + 10, 5);
    const d = (await create({ name: 'two.bin', file_size: bytes.length })).body;
    const [e1, e2] = await putParts(d, bytes);
    const other = await newUser(api);
    const ok = { key: d.s3.key, checksum: null, multipart: { id: d.s3.multipart_id, parts: [e1, e2] } };
    const cases = [
      ['another key', { ...ok, key: 'u1/other/1/two.bin' }, 409],
      ['no multipart', { key: d.s3.key, checksum: null }, 400],
      ['another upload id', { ...ok, multipart: { id: 'f00d', parts: [e1, e2] } }, 409],
      ['parts swapped', { ...ok, multipart: { id: d.s3.multipart_id, parts: [e2, e1] } }, 400],
      ['a wrong ETag', { ...ok, multipart: { id: d.s3.multipart_id, parts: [e1, '"0123456789abcdef0123456789abcdef"'] } }, 400],
      ['a part never sent', { ...ok, multipart: { id: d.s3.multipart_id, parts: [e1, e2, e2] } }, 400],
      ['parts not a list', { ...ok, multipart: { id: d.s3.multipart_id, parts: e1 } }, 400],
      ['no key', { checksum: null, multipart: ok.multipart }, 400],
    ];
    for (const [name, body, status] of cases) {
      const res = await complete(d, body);
      assert.equal(res.status, status, `${name}: ${JSON.stringify(res.body)}`);
      assert.equal(typeof res.body.error, 'string', name);
    }
    assert.equal((await complete(d, ok, other.access_token)).status, 404, 'another user\'s drop');
    assert.equal((await as('PUT', '/api/v4/items/nosuchslug/upload_complete', { body: ok })).status, 404);

    const done = await complete(d, ok);
    assert.equal(done.status, 200, JSON.stringify(done.body));
    assert.equal(done.body.file_size, bytes.length);
    assert.equal((await complete(d, { ...ok, key: 'u1/other/1/two.bin' })).status, 409, 'nothing open any more');

    // Parts below 5 MiB other than the last are refused, as S3 does.
    const small = (await create({ name: 'small.bin', file_size: 2 * MiB, segment: 10 })).body;
    const smallTags = await putParts(small, bytesOf(2 * MiB, 9), MiB);
    const res = await complete(small, { key: small.s3.key, checksum: null, multipart: { id: small.s3.multipart_id, parts: smallTags } });
    assert.equal(res.status, 400);
    assert.match(res.body.error, /smaller than 5 MiB/);
  });

  test('form completion needs the object stored and a matching checksum', async () => {
    const bytes = bytesOf(1000, 11);
    const d = (await create({ name: 'a.txt', file_size: bytes.length, content_type: 'text/plain' })).body;
    assert.equal((await complete(d, { key: d.s3.key, checksum: null })).status, 409, 'before the POST');
    assert.equal((await postForm(d, bytes)).status, 201);
    const wrong = await complete(d, { key: d.s3.key, checksum: `"${md5(Buffer.from('other'))}"` });
    assert.equal(wrong.status, 400);
    const multi = await complete(d, { key: d.s3.key, checksum: null, multipart: { id: 'x', parts: ['"a"'] } });
    assert.equal(multi.status, 400);
    const done = await complete(d, { key: d.s3.key, checksum: null });
    assert.equal(done.status, 200);
    assert.equal(done.body.checksum, md5(bytes));
  });

  test('a uuid asked for again before its file arrived reopens the upload; another user\'s uuid is taken', async () => {
    const uuid = crypto.randomUUID();
    const first = (await create({ name: 'r.bin', file_size: 8 * MiB, uuid })).body;
    const second = await create({ name: 'r.bin', file_size: 8 * MiB, uuid });
    assert.equal(second.status, 200);
    assert.equal(second.body.slug, first.slug);
    assert.notEqual(second.body.s3.key, first.s3.key);
    assert.notEqual(second.body.s3.multipart_id, first.s3.multipart_id);
    const listed = (await as('GET', '/api/v4/items?per_page=100')).body.filter((x) => x.uuid === uuid);
    assert.equal(listed.length, 1, 'still one drop');

    // The first upload was given up: its parts no longer complete.
    const bytes = bytesOf(8 * MiB, 2);
    const stale = await putParts(second.body, bytes);
    const res = await complete(first, { key: first.s3.key, checksum: null, multipart: { id: first.s3.multipart_id, parts: stale } });
    assert.equal(res.status, 409);

    const other = await newUser(api);
    const taken = await create({ name: 'r.bin', file_size: 10, uuid }, other.access_token);
    assert.equal(taken.status, 422);
    assert.equal(taken.body.message, 'uuid has already been taken');
  });

  test('replacing the file of a drop opens a new upload; its completion swaps the object', async () => {
    const oldBytes = Buffer.from('old contents');
    const d = (await create({ name: 'pic.png', file_size: oldBytes.length, content_type: 'image/png' })).body;
    await postForm(d, oldBytes);
    assert.equal((await complete(d, { key: d.s3.key, checksum: null })).status, 200);

    const replaced = await as('PUT', `/api/v4/items/${d.slug}`, { body: { overwrite: 1, content_type: 'image/jpeg' } });
    assert.equal(replaced.status, 200, JSON.stringify(replaced.body));
    const r = replaced.body;
    assert.equal(r.slug, d.slug);
    assert.notEqual(r.s3.key, d.s3.key);
    assert.equal(r.s3['Content-Type'], 'image/jpeg');
    assert.equal(r.uploaded, true, 'the old file still serves meanwhile');

    const newBytes = bytesOf(2048, 4);
    assert.equal((await postForm(r, newBytes)).status, 201);
    const done = await complete(r, { key: r.s3.key, checksum: null });
    assert.equal(done.status, 200);
    assert.equal(done.body.content_type, 'image/jpeg');
    assert.equal(done.body.checksum, md5(newBytes));
    assert.equal((await object(d.s3.key)).status, 404, 'the old object is gone');
    const served = await fetch(d.content_url, { signal: AbortSignal.timeout(5000) });
    assert.ok(Buffer.from(await served.arrayBuffer()).equals(newBytes));

    // A file of two parts or more asks for part addresses with "segment".
    const big = await as('PUT', `/api/v4/items/${d.slug}`, { body: { overwrite: 1, segment: 10 } });
    assert.equal(big.body.s3.put_url.length, 10);
  });

  test('create checks its fields and the plan\'s upload limit', async () => {
    const good = { name: 'a.png', file_size: 10, action_type: 'sc', content_type: 'image/png' };
    const cases = [
      ['no name', { ...good, name: undefined }],
      ['blank name', { ...good, name: '  ' }],
      ['negative size', { ...good, file_size: -1 }],
      ['size as text', { ...good, file_size: '10' }],
      ['fractional size', { ...good, file_size: 1.5 }],
      ['unknown action type', { ...good, action_type: 'xx' }],
      ['bad content type', { ...good, content_type: 'png' }],
      ['bad segment', { ...good, segment: -2 }],
      ['uuid with a space', { ...good, uuid: 'a b' }],
      ['not an object', [good]],
    ];
    for (const [name, body] of cases) {
      const res = await as('POST', '/api/v4/items', { body });
      assert.equal(res.status, 400, name);
    }
    assert.equal((await request(api, 'POST', '/api/v4/items', { body: good })).status, 401);

    const free = await newUser(api);
    const tooBig = await create({ ...good, file_size: 200 * MiB }, free.access_token);
    assert.equal(tooBig.status, 422);
    assert.equal(tooBig.body.code, 'upgrade');
  });
});
