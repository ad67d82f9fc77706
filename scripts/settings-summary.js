// What the run command's welcome shows of Kivra's settings, and the one
// setting it stores before Kivra starts.
//
//   node settings-summary.js shortcut <defaults.json> <key> <default text>
//       the shortcut stored under the key as Kivra spells it ("Super+Shift+5"),
//       the default text when none is stored, "none" when it was cleared
//   node settings-summary.js account <defaults.json>
//       the signed-in account's e-mail, nothing when no account is saved
//   node settings-summary.js no-login-start <defaults.json>
//       stores "launchAtLogin" false when the file has no answer yet, so that a
//       build run from the repository does not register itself to start at
//       login; every other value is kept as written
'use strict';
const fs = require('fs');

// Stored key codes (the numbers Kivra keeps) and their names.
const KEYS = {
  0: 'A', 1: 'S', 2: 'D', 3: 'F', 4: 'H', 5: 'G', 6: 'Z', 7: 'X', 8: 'C', 9: 'V', 11: 'B', 12: 'Q',
  13: 'W', 14: 'E', 15: 'R', 16: 'Y', 17: 'T', 18: '1', 19: '2', 20: '3', 21: '4', 22: '6', 23: '5',
  24: '=', 25: '9', 26: '7', 27: '-', 28: '8', 29: '0', 31: 'O', 32: 'U', 34: 'I', 35: 'P', 36: 'Return',
  37: 'L', 38: 'J', 40: 'K', 45: 'N', 46: 'M', 48: 'Tab', 49: 'Space', 51: 'Backspace', 53: 'Esc',
  96: 'F5', 97: 'F6', 98: 'F7', 99: 'F3', 100: 'F8', 101: 'F9', 103: 'F11', 109: 'F10', 111: 'F12',
  118: 'F4', 120: 'F2', 122: 'F1',
};
// Modifiers first, in the order Kivra writes them.
const MODIFIERS = [[0x100000, 'Super'], [0x40000, 'Ctrl'], [0x80000, 'Alt'], [0x20000, 'Shift']];

function readSettings(file) {
  try {
    const value = JSON.parse(fs.readFileSync(file, 'utf8'));
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

function shortcutText(stored, fallback) {
  if (stored === undefined) return fallback;
  if (!stored || typeof stored !== 'object' || typeof stored.$data !== 'string') return 'none';
  let shortcut;
  try {
    shortcut = JSON.parse(Buffer.from(stored.$data, 'base64').toString('utf8'));
  } catch {
    return 'none';
  }
  const key = KEYS[shortcut && shortcut.keyCode];
  if (!key) return 'none';
  const flags = Number(shortcut.modifierFlags) || 0;
  return MODIFIERS.filter(([bit]) => flags & bit).map(([, name]) => `${name}+`).join('') + key;
}

const [command, file, key, fallback] = process.argv.slice(2);
const settings = readSettings(file);
if (command === 'shortcut') {
  console.log(shortcutText(settings[key], fallback));
} else if (command === 'account') {
  const account = settings.accountv5;
  if (account && typeof account === 'object' && typeof account.email === 'string') console.log(account.email);
} else if (command === 'no-login-start') {
  if (!fs.existsSync(file) || 'launchAtLogin' in settings) process.exit(0);
  const text = fs.readFileSync(file, 'utf8');
  const body = text.trim().replace(/^\{/, '');
  const entry = '"launchAtLogin": false';
  fs.writeFileSync(`${file}.tmp`, body.trim() === '}' ? `{${entry}}\n` : `{${entry}, ${body}`);
  fs.renameSync(`${file}.tmp`, file);
} else {
  console.error('usage: settings-summary.js shortcut|account|no-login-start <defaults.json> ...');
  process.exit(2);
}
