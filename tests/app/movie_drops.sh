# Movie drops of the local service for the trim editor's tests (after
# service.sh has started it and made $user; seed comes from service.sh):
# fetching what the service stores for a drop, and the lengths of movie files.

# stored <slug> <file>: the object the service holds for the drop, into the file.
stored() {
  node -e '
    const [api, slug, file] = process.argv.slice(1);
    (async () => {
      const store = await (await fetch(api + "/__test/store/drops")).json();
      const d = store.value.drops.find(x => x.slug === slug);
      const bytes = Buffer.from(await (await fetch(api + "/__test/objects/" + encodeURI(d.object_key) + "?raw=1")).arrayBuffer());
      require("fs").writeFileSync(file, bytes);
    })();' "$api" "$1" "$2"
}
# duration <file>: its length in seconds, as ffprobe reads it.
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null; }
# near <a> <b> <tolerance>
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN{d=a-b; if (d<0) d=-d; exit !(a!="" && b!="" && d<=t)}'; }
