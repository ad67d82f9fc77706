'use strict';

// Object storage: s3rver behind the service, with the upload bucket ready.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  HeadBucketCommand, PutObjectCommand, GetObjectCommand, ListObjectsV2Command,
} = require('@aws-sdk/client-s3');
const { getSignedUrl } = require('@aws-sdk/s3-request-presigner');
const { createPresignedPost } = require('@aws-sdk/s3-presigned-post');
const helpers = require('./helpers');

const { serverForSuite } = helpers;

describe('object storage', { timeout: 30000 }, () => {
  let server;
  let state;
  let s3;
  let bucket;

  serverForSuite(async (started) => {
    ({ server, state } = started);
    bucket = server.info.bucket;
    s3 = helpers.s3Client(server.info);
  });

  test('stores and returns objects byte for byte, on disk under <state>/s3', async () => {
    await s3.send(new HeadBucketCommand({ Bucket: bucket }));

    const bytes = Buffer.alloc(300 * 1024);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919) % 256;
    await s3.send(new PutObjectCommand({
      Bucket: bucket, Key: 'u1/2026/clip.webm', Body: bytes, ContentType: 'video/webm',
    }));

    const got = await s3.send(new GetObjectCommand({ Bucket: bucket, Key: 'u1/2026/clip.webm' }));
    assert.equal(got.ContentType, 'video/webm');
    assert.ok(Buffer.from(await got.Body.transformToByteArray()).equals(bytes));

    const listed = await s3.send(new ListObjectsV2Command({ Bucket: bucket, Prefix: 'u1/' }));
    assert.deepEqual(listed.Contents.map((o) => [o.Key, o.Size]), [['u1/2026/clip.webm', bytes.length]]);
    assert.ok(fs.existsSync(path.join(state, 's3', bucket, 'u1', '2026')));
    assert.match(server.stderr(), /s3 PUT \/kivra-uploads\/u1\/2026\/clip\.webm 200/);
  });

  test('refuses unknown access keys', async () => {
    // s3rver checks the access key id only; V4 signatures themselves are not
    // verified, so a wrong secret would pass.
    const stranger = helpers.s3Client(server.info, { accessKeyId: 'SOMEONE', secretAccessKey: 'S3RVER' });
    await assert.rejects(
      stranger.send(new PutObjectCommand({ Bucket: bucket, Key: 'nope.txt', Body: 'x' })),
      (err) => err.name === 'InvalidAccessKeyId',
    );
    await assert.rejects(
      s3.send(new GetObjectCommand({ Bucket: bucket, Key: 'nope.txt' })),
      (err) => err.name === 'NoSuchKey',
    );
  });

  test('accepts presigned PUT and POST uploads', async () => {
    const putUrl = await getSignedUrl(s3, new PutObjectCommand({ Bucket: bucket, Key: 'p/put.png' }), { expiresIn: 60 });
    const put = await fetch(putUrl, { method: 'PUT', body: 'put-bytes', signal: AbortSignal.timeout(5000) });
    assert.equal(put.status, 200);

    const post = await createPresignedPost(s3, { Bucket: bucket, Key: 'p/post.png', Expires: 60 });
    const form = new FormData();
    for (const [k, v] of Object.entries(post.fields)) form.append(k, v);
    form.append('file', new Blob(['post-bytes']), 'post.png');
    const posted = await fetch(post.url, { method: 'POST', body: form, signal: AbortSignal.timeout(5000) });
    assert.equal(posted.status, 204);

    for (const [key, text] of [['p/put.png', 'put-bytes'], ['p/post.png', 'post-bytes']]) {
      const got = await s3.send(new GetObjectCommand({ Bucket: bucket, Key: key }));
      assert.equal(await got.Body.transformToString(), text, key);
    }
  });
});
