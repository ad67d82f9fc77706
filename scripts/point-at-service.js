// Points Kivra at a service by writing its addresses into Kivra's settings
// file ("baseurl", "customloginurl", "newAppcasturl", and the analytics and
// report services' "analyticsServiceAddress" and "reportServiceAddress", which
// a production build would otherwise send to the hosted services), keeping
// every other value as it is written.
//
//   node point-at-service.js <defaults.json> <api base address>
//
// The file is read the way Kivra reads it (one JSON object; integers without a
// fraction, reals with one; no null; {"$date": ...} and {"$data": ...} tagged
// values), so a file Kivra would set aside is set aside here too, under the
// same name ("defaults.json.damaged-<UTC time>"), and a fresh file is written.
// Other values are copied as text, so a real such as 1.0 stays a real.
//
// Exit status: 0 when the addresses are in the file (one line on stdout when a
// damaged file was set aside), 1 when the file could not be set aside or
// written (one line on stderr; nothing is lost), 2 for a bad command line.
'use strict';
const fs = require('fs');
const path = require('path');

const OUR_KEYS = ['baseurl', 'customloginurl', 'newAppcasturl', 'analyticsServiceAddress', 'reportServiceAddress'];
const MAX_DEPTH = 64;

class Damaged extends Error {}

// Reads the file's text (each character one byte) and answers its top-level
// entries as [{key, raw}], raw being the value's text. Throws Damaged with the
// reason when Kivra would not take the file.
function topLevelEntries(text) {
  let pos = 0;
  const fail = (why) => {
    throw new Damaged(`${why} at offset ${pos}`);
  };
  const skipSpace = () => {
    while (pos < text.length && ' \n\r\t'.includes(text[pos])) pos++;
  };
  const consume = (word) => {
    if (text.startsWith(word, pos)) {
      pos += word.length;
      return true;
    }
    return false;
  };

  function parseString() {
    pos++; // opening quote
    let out = '';
    while (pos < text.length) {
      const c = text[pos++];
      if (c === '"') return Buffer.from(out, 'latin1').toString('utf8');
      if (c.charCodeAt(0) < 0x20) fail('control character in a string');
      if (c !== '\\') {
        out += c;
        continue;
      }
      if (pos >= text.length) break;
      const e = text[pos++];
      const simple = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' };
      if (e in simple) out += simple[e];
      else if (e === 'u') {
        const hex = text.slice(pos, pos + 4);
        if (!/^[0-9a-fA-F]{4}$/.test(hex)) fail('bad \\u escape');
        pos += 4;
        out += Buffer.from(String.fromCharCode(parseInt(hex, 16)), 'utf8').toString('latin1');
      } else fail('bad escape');
    }
    return fail('unterminated string');
  }

  function parseNumber() {
    const start = pos;
    while (pos < text.length) {
      const c = text[pos];
      if ((c >= '0' && c <= '9') || '.eE+'.includes(c) || c === '-') pos++;
      else break;
    }
    const number = text.slice(start, pos);
    if (!/^-?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(number)) fail('not a JSON value');
  }

  function checkTagged(entries) {
    if (entries.length !== 1) return;
    const [{ key, value }] = entries;
    if (key === '$date') {
      const ok = typeof value === 'string' &&
        /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}(:?\d{2})?)?$/.test(value) &&
        !Number.isNaN(Date.parse(value));
      if (!ok) fail('bad date');
    } else if (key === '$data') {
      const ok = typeof value === 'string' && /^[A-Za-z0-9+/]*={0,2}$/.test(value) && value.replace(/=+$/, '').length % 4 !== 1;
      if (!ok) fail('bad data');
    }
  }

  // Returns the value's text when it is a string (for tagged values), else undefined.
  function parseValue(depth) {
    if (depth > MAX_DEPTH) fail('nested too deeply');
    if (pos >= text.length) fail('unexpected end of file');
    const c = text[pos];
    if (c === '{') return parseObject(depth), undefined;
    if (c === '[') return parseArray(depth), undefined;
    if (c === '"') return parseString();
    if (consume('true') || consume('false')) return undefined;
    if (consume('null')) fail('null has no stored form');
    return parseNumber(), undefined;
  }

  function parseArray(depth) {
    pos++;
    skipSpace();
    if (consume(']')) return;
    for (;;) {
      skipSpace();
      parseValue(depth + 1);
      skipSpace();
      if (consume(']')) return;
      if (!consume(',')) fail('expected , or ]');
    }
  }

  // Returns [{key, value (string values only), raw}].
  function parseObject(depth) {
    pos++;
    const entries = [];
    skipSpace();
    if (!consume('}')) {
      for (;;) {
        skipSpace();
        if (text[pos] !== '"') fail('expected a key');
        const key = parseString();
        skipSpace();
        if (!consume(':')) fail('expected :');
        skipSpace();
        const start = pos;
        const value = parseValue(depth + 1);
        entries.push({ key, value, raw: text.slice(start, pos) });
        skipSpace();
        if (consume('}')) break;
        if (!consume(',')) fail('expected , or }');
      }
    }
    checkTagged(entries);
    return entries;
  }

  if (text.trim() === '') throw new Damaged('the file is empty');
  skipSpace();
  if (text[pos] !== '{') {
    parseValue(0);
    throw new Damaged('the file does not hold one JSON object');
  }
  const entries = parseObject(0);
  skipSpace();
  if (pos !== text.length) fail('unexpected text after the value');
  return entries.map(({ key, raw }) => ({ key, raw }));
}

// Kivra's name for a damaged file set aside: "<file>.damaged-yyyyMMdd-HHmmss-zzz" (UTC).
function asideName(file, now = new Date()) {
  const p = (n, w = 2) => String(n).padStart(w, '0');
  const stamp = `${now.getUTCFullYear()}${p(now.getUTCMonth() + 1)}${p(now.getUTCDate())}-` +
    `${p(now.getUTCHours())}${p(now.getUTCMinutes())}${p(now.getUTCSeconds())}-${p(now.getUTCMilliseconds(), 3)}`;
  let aside = `${file}.damaged-${stamp}`;
  for (let n = 1; fs.existsSync(aside); n++) aside = `${file}.damaged-${stamp}-${n}`;
  return aside;
}

function render(entries, api) {
  const ours = {
    baseurl: api,
    customloginurl: `${api}/client_oauth`,
    newAppcasturl: `${api}/api/v4/clients/mac/current-version`,
    analyticsServiceAddress: `${api}/analytics/v1/`,
    reportServiceAddress: `${api}/reports/v1/`,
  };
  const lines = entries
    .filter((e) => !OUR_KEYS.includes(e.key))
    .map((e) => `  ${Buffer.from(JSON.stringify(e.key), 'utf8').toString('latin1')}: ${e.raw}`);
  for (const key of OUR_KEYS) lines.push(`  ${JSON.stringify(key)}: ${JSON.stringify(ours[key])}`);
  return Buffer.from(`{\n${lines.join(',\n')}\n}\n`, 'latin1');
}

function writeAtomically(file, bytes, mode) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const temp = `${file}.tmp-${process.pid}`;
  try {
    fs.writeFileSync(temp, bytes, { mode });
    fs.renameSync(temp, file);
  } catch (err) {
    fs.rmSync(temp, { force: true });
    throw err;
  }
}

function main() {
  const [file, api] = process.argv.slice(2);
  if (!file || !api) {
    console.error('usage: point-at-service.js <defaults.json> <api base address>');
    return 2;
  }
  let entries = [];
  let mode = 0o644;
  let damaged = null;
  if (fs.existsSync(file)) {
    try {
      mode = fs.statSync(file).mode & 0o777;
      entries = topLevelEntries(fs.readFileSync(file).toString('latin1'));
    } catch (err) {
      damaged = err instanceof Damaged ? err.message : err.code || err.message;
    }
  }
  if (damaged) {
    const aside = asideName(file);
    try {
      fs.renameSync(file, aside);
    } catch (err) {
      console.error(`run: Kivra's settings file ${file} is damaged (${damaged}) and could not be set aside ` +
        `(${err.code || err.message}); move it away and start again`);
      return 1;
    }
    entries = [];
    console.log(`run: Kivra's settings file was damaged (${damaged}); it is kept as ${aside} ` +
      `and a new one points at the local service`);
  }
  try {
    writeAtomically(file, render(entries, api), mode);
  } catch (err) {
    console.error(`run: could not write Kivra's settings file ${file} (${err.code || err.message})`);
    return 1;
  }
  return 0;
}

if (require.main === module) process.exitCode = main();

module.exports = { topLevelEntries, asideName };
