// The comparison side of tools/bench/upload.sh: one multipart upload of a file
// to the local object store with the AWS SDK's Upload (lib-storage), with the
// given part size and parts in flight. Prints the milliseconds it took.
// Usage: node sdk_upload.mjs <s3 endpoint> <bucket> <key> <file> <part size> <queue size>
import { S3Client } from '@aws-sdk/client-s3';
import { Upload } from '@aws-sdk/lib-storage';
import { createReadStream } from 'node:fs';

const [endpoint, bucket, key, file, partSize, queueSize] = process.argv.slice(2);
const client = new S3Client({
  endpoint,
  region: 'us-east-1',
  forcePathStyle: true,
  credentials: { accessKeyId: 'S3RVER', secretAccessKey: 'S3RVER' },
});
const upload = new Upload({
  client,
  params: { Bucket: bucket, Key: key, Body: createReadStream(file) },
  partSize: Number(partSize),
  queueSize: Number(queueSize),
  leavePartsOnError: false,
});
const start = process.hrtime.bigint();
await upload.done();
const ms = Number((process.hrtime.bigint() - start) / 1000000n);
console.log(ms);
client.destroy();
