// The drops of one user of the local service that have an object, oldest
// first, read through the service's test hooks:
//   node drops.js <api> <uid>                   "<width>x<height> <share url>" each
//   node drops.js <api> <uid> --action          "<action type> <width>x<height> <share url>" each
//   node drops.js <api> <uid> --count           how many there are
//   node drops.js <api> <uid> --save-last <file> the newest one's bytes into the file
// The size is "not-a-png" for an object that is not a PNG.
const [api, uid, option, file] = process.argv.slice(2);
const object = async (d) =>
  Buffer.from(await (await fetch(`${api}/__test/objects/${encodeURI(d.object_key)}?raw=1`)).arrayBuffer());
(async () => {
  const store = await (await fetch(`${api}/__test/store/drops`)).json();
  const drops = ((store.value && store.value.drops) || []).filter(d => String(d.user_id) === uid && d.object_key);
  if (option === '--count') return console.log(drops.length);
  drops.sort((a, b) => String(a.created_at).localeCompare(String(b.created_at)));
  if (option === '--save-last') return require('fs').writeFileSync(file, await object(drops[drops.length - 1]));
  for (const d of drops) {
    const bytes = await object(d);
    const png = bytes.length > 24 && bytes.toString('latin1', 1, 4) === 'PNG';
    const size = png ? `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}` : 'not-a-png';
    console.log(option === '--action' ? `${d.action_type} ${size} ${api}/d/${d.slug}` : `${size} ${api}/d/${d.slug}`);
  }
})();
