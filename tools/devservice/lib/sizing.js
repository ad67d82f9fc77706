'use strict';

// How the client cuts a file into parts for a multipart upload, so the
// service offers as many part addresses as the client will use and checks
// the parts the same way.
//
//   part size     5 MiB, unless that would make more than 1000 parts; then
//                 the size divided by 1000, rounded up
//   parts         the size divided by the part size, rounded up
//   part addresses asked for when a drop is created: the number of parts,
//                 but at least 10 once a file has two parts or more

const PART_SIZE = 5 * 1024 * 1024;
const MAX_STANDARD_PARTS = 1000;
const MIN_ADDRESSES = 10;

function partSizeFor(size) {
  const n = Math.ceil(size / PART_SIZE);
  return n > MAX_STANDARD_PARTS ? Math.ceil(size / MAX_STANDARD_PARTS) : PART_SIZE;
}

function partCountFor(size) {
  return Math.ceil(size / partSizeFor(size));
}

function requestedAddressesFor(size) {
  const n = partCountFor(size);
  if (n < 2) return n;
  return Math.max(n, MIN_ADDRESSES);
}

module.exports = { PART_SIZE, partSizeFor, partCountFor, requestedAddressesFor };
