'use strict';

// The service's own side of object storage: it hands clients presigned
// addresses for their uploads, completes multipart uploads, reads objects
// back for the content links and removes them with their drops.
//
// Talks to the s3rver of lib/s3.js through the AWS SDK with path-style
// addresses. s3rver lacks two calls S3 has, ListParts and
// AbortMultipartUpload; uploadedParts() and discardUpload() stand in for them
// by reading s3rver's upload folder <state>/s3/<bucket>/._S3rver_uploads/<id>/
// (files "<part number>" and "<part number>.md5"), the layout of the pinned
// s3rver 3.7.1.

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

// The pinned SDK runs fine on Node 20; its notice about future releases is
// noise on our log.
process.env.AWS_SDK_JS_NODE_VERSION_SUPPORT_WARNING_DISABLED ??= 'true';

const http = require('http');

const {
  S3Client, PutObjectCommand, GetObjectCommand, HeadObjectCommand, DeleteObjectCommand,
  CreateMultipartUploadCommand, UploadPartCommand, CompleteMultipartUploadCommand,
} = require('@aws-sdk/client-s3');
const { getSignedUrl } = require('@aws-sdk/s3-request-presigner');
const { createPresignedPost } = require('@aws-sdk/s3-presigned-post');

// Presigned addresses stay good for a day: longer than any retry schedule
// of the client's uploads.
const PRESIGN_SECONDS = 24 * 60 * 60;
const UPLOAD_ID_RE = /^[0-9A-Za-z]{1,128}$/;

// An ETag as clients pass it on: with or without its double quotes, which
// may also arrive XML-escaped when taken from a form POST answer.
function normalizeEtag(value) {
  return String(value).replace(/&quot;|"/g, '').toLowerCase();
}

// The ETag S3 gives an object stored in parts: the MD5 of the parts' binary
// MD5s, a hyphen and the number of parts.
function multipartEtag(partMd5s) {
  const joined = Buffer.concat(partMd5s.map((hex) => Buffer.from(hex, 'hex')));
  return `${crypto.createHash('md5').update(joined).digest('hex')}-${partMd5s.length}`;
}

function isNotFound(err) {
  return Boolean(err) && (err.name === 'NotFound' || err.name === 'NoSuchKey' || err.$metadata?.httpStatusCode === 404);
}

class Storage {
  // s3: what startS3() returned.
  constructor(s3) {
    this.bucket = s3.bucket;
    this.url = s3.url;
    this.uploadsDir = path.join(s3.directory, s3.bucket, '._S3rver_uploads');
    this.client = new S3Client({
      endpoint: s3.url,
      forcePathStyle: true,
      region: s3.region,
      credentials: s3.credentials,
      maxAttempts: 1,
      // A connection per call. The store runs in this process, on this event
      // loop: a kept-alive socket can be closed by the store's idle timer at
      // the moment the next call takes it, when the loop was busy (a large
      // upload's parts), and with one attempt that call failed.
      requestHandler: { httpAgent: new http.Agent({ keepAlive: false }) },
      // Plain requests, as the client's own uploads are: no checksum headers
      // or trailers that s3rver does not know.
      requestChecksumCalculation: 'WHEN_REQUIRED',
      responseChecksumValidation: 'WHEN_REQUIRED',
    });
  }

  // A form POST straight into the bucket: { url, fields }. The form answers
  // 201 with an XML body that names the key and the ETag.
  async presignedPost(key, contentType, maxSize) {
    return createPresignedPost(this.client, {
      Bucket: this.bucket,
      Key: key,
      Expires: PRESIGN_SECONDS,
      Fields: { success_action_status: '201', 'Content-Type': contentType },
      Conditions: [
        ['content-length-range', 0, maxSize],
        ['eq', '$success_action_status', '201'],
        ['eq', '$Content-Type', contentType],
      ],
    });
  }

  // Starts a multipart upload and presigns a PUT address for parts 1..count.
  // Returns { uploadId, urls }.
  async createMultipart(key, contentType, count) {
    const created = await this.client.send(new CreateMultipartUploadCommand({
      Bucket: this.bucket, Key: key, ContentType: contentType,
    }));
    const uploadId = created.UploadId;
    const urls = [];
    for (let part = 1; part <= count; part++) {
      urls.push(await getSignedUrl(this.client, new UploadPartCommand({
        Bucket: this.bucket, Key: key, UploadId: uploadId, PartNumber: part,
      }), { expiresIn: PRESIGN_SECONDS }));
    }
    return { uploadId, urls };
  }

  // The parts stored so far for a multipart upload: Map of part number to
  // { md5, size }, or null when no such upload is open.
  uploadedParts(uploadId) {
    if (!UPLOAD_ID_RE.test(uploadId)) return null;
    const dir = path.join(this.uploadsDir, uploadId);
    let entries;
    try {
      entries = fs.readdirSync(dir);
    } catch (err) {
      if (err.code === 'ENOENT' || err.code === 'ENOTDIR') return null;
      throw err;
    }
    const parts = new Map();
    for (const entry of entries) {
      if (!/^\d+$/.test(entry) || !entries.includes(`${entry}.md5`)) continue;
      parts.set(Number(entry), {
        md5: fs.readFileSync(path.join(dir, `${entry}.md5`), 'utf8').trim(),
        size: fs.statSync(path.join(dir, entry)).size,
      });
    }
    return parts;
  }

  // etags: the ETags of parts 1..n in order.
  async completeMultipart(key, uploadId, etags) {
    await this.client.send(new CompleteMultipartUploadCommand({
      Bucket: this.bucket,
      Key: key,
      UploadId: uploadId,
      MultipartUpload: { Parts: etags.map((etag, i) => ({ ETag: etag, PartNumber: i + 1 })) },
    }));
  }

  // Forgets an unfinished multipart upload and its parts.
  discardUpload(uploadId) {
    if (!UPLOAD_ID_RE.test(uploadId)) return;
    fs.rmSync(path.join(this.uploadsDir, uploadId), { recursive: true, force: true });
  }

  // { size, etag (without quotes), contentType }, or null when there is no
  // such object.
  async head(key) {
    try {
      const got = await this.client.send(new HeadObjectCommand({ Bucket: this.bucket, Key: key }));
      return { size: got.ContentLength, etag: normalizeEtag(got.ETag), contentType: got.ContentType };
    } catch (err) {
      if (isNotFound(err)) return null;
      throw err;
    }
  }

  // { body (a readable stream), size, etag, contentType }, or null.
  async get(key) {
    try {
      const got = await this.client.send(new GetObjectCommand({ Bucket: this.bucket, Key: key }));
      return { body: got.Body, size: got.ContentLength, etag: normalizeEtag(got.ETag), contentType: got.ContentType };
    } catch (err) {
      if (isNotFound(err)) return null;
      throw err;
    }
  }

  async put(key, bytes, contentType) {
    const put = await this.client.send(new PutObjectCommand({
      Bucket: this.bucket, Key: key, Body: bytes, ContentType: contentType,
    }));
    return { etag: normalizeEtag(put.ETag) };
  }

  // Removes an object; a missing one is no error.
  async delete(key) {
    try {
      await this.client.send(new DeleteObjectCommand({ Bucket: this.bucket, Key: key }));
    } catch (err) {
      if (!isNotFound(err)) throw err;
    }
  }

  close() {
    this.client.destroy();
  }
}

module.exports = { Storage, normalizeEtag, multipartEtag, PRESIGN_SECONDS };
