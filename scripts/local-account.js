// Makes, or finds again, the account the run command signs in with on the
// local service, and prints its e-mail address and password on one line,
// separated by a tab.
//
//   node local-account.js <state folder> <api base address>
//
// The address and password are kept in "<state>/local-account.json" (mode
// 0600, beside the service's own data). When that account still signs in it
// is used again; when the service lost it, it is made again with the same
// address and password; a new one is made only when there is none yet or its
// address went to another account. Exit status 1 with one line on stderr when
// the service cannot be reached or the file cannot be written.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const FIRST_ADDRESS = 'me@kivra.test';
const TIME_LIMIT_MS = 10000;

class Failure extends Error {}

async function post(api, urlPath, body) {
  let res;
  try {
    res = await fetch(api + urlPath, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
      signal: AbortSignal.timeout(TIME_LIMIT_MS),
    });
  } catch (err) {
    throw new Failure(`the local service at ${api} did not answer (${err.cause ? err.cause.code || err.cause.message : err.message})`);
  }
  await res.arrayBuffer();
  return res.status;
}

function readKept(file) {
  try {
    const kept = JSON.parse(fs.readFileSync(file, 'utf8'));
    if (typeof kept.email === 'string' && typeof kept.password === 'string' && kept.password.length >= 8) return kept;
  } catch {
    // Missing or unreadable: a new account is made.
  }
  return null;
}

function keep(file, account) {
  const temp = `${file}.tmp-${process.pid}`;
  try {
    fs.writeFileSync(temp, JSON.stringify(account, null, 2) + '\n', { mode: 0o600 });
    fs.chmodSync(temp, 0o600);
    fs.renameSync(temp, file);
  } catch (err) {
    fs.rmSync(temp, { force: true });
    throw new Failure(`could not keep the local account in ${file} (${err.code || err.message})`);
  }
}

// The next address to try after one that is taken: me@, me2@, me3@ ...
function nextAddress(email) {
  const m = /^me(\d*)@kivra\.test$/.exec(email);
  return m ? `me${Number(m[1] || 1) + 1}@kivra.test` : FIRST_ADDRESS;
}

async function localAccount(state, api) {
  const file = path.join(state, 'local-account.json');
  let account = readKept(file);
  if (account) {
    const status = await post(api, '/api/v4/login', account);
    if (status === 200) return account;
    if (status !== 401) throw new Failure(`the local service answered ${status} to signing in`);
  } else {
    account = { email: FIRST_ADDRESS, password: crypto.randomBytes(12).toString('base64url') };
  }
  for (let tries = 0; tries < 50; tries++) {
    keep(file, account);
    const status = await post(api, '/__test/users', account);
    if (status === 200) return account;
    if (status !== 409) throw new Failure(`the local service answered ${status} to making an account`);
    account = { ...account, email: nextAddress(account.email) };
  }
  throw new Failure('every local account address is taken');
}

if (require.main === module) {
  const [state, api] = process.argv.slice(2);
  if (!state || !api) {
    console.error('usage: local-account.js <state folder> <api base address>');
    process.exit(2);
  }
  localAccount(state, api).then(
    (account) => console.log(`${account.email}\t${account.password}`),
    (err) => {
      console.error(err instanceof Failure ? `run: ${err.message}` : `run: making the local account failed: ${err.stack}`);
      process.exit(1);
    },
  );
}

module.exports = { localAccount };
