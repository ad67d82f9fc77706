// Writes the service addresses into Kivra's settings file, keeping every other
// value. Usage: node point-at-service.js <defaults.json> <api base address>
'use strict';
const fs = require('fs');
const path = require('path');

const [file, api] = process.argv.slice(2);
if (!file || !api) {
  console.error('usage: point-at-service.js <defaults.json> <api base address>');
  process.exit(2);
}
let settings = {};
if (fs.existsSync(file)) {
  try {
    settings = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (err) {
    // Kivra itself keeps a damaged file aside on start; leave it for that.
    console.error(`point-at-service: ${file} is not readable JSON, leaving it as it is`);
    process.exit(0);
  }
}
settings.baseurl = api;
settings.customloginurl = `${api}/client_oauth`;
settings.newAppcasturl = `${api}/api/v4/clients/mac/current-version`;
fs.mkdirSync(path.dirname(file), { recursive: true });
const temp = `${file}.tmp-${process.pid}`;
fs.writeFileSync(temp, JSON.stringify(settings, null, 2) + '\n');
fs.renameSync(temp, file);
