// Runs spritepack.wasm under node as the page runs it: the current
// directory stands for the chosen folder, handed over as the page's tree
// is, and standard input is the names list.  What the run writes goes back
// into that folder, so that a test sees it where the other builds leave it.
// Exits with the program's status.
//   node wasm_run.js spritepack.wasm [word ...]
// SPRITEPACK_MAKE_FOLDERS=1 asks for the landscape file's folders to be
// made, as the page does.  SPRITEPACK_UNREADABLE names a file of the
// folder's top that fails every read, and SPRITEPACK_CHANGED one that the
// browser refuses as changed after it was chosen.
'use strict';

const fs = require('fs');
const path = require('path');
const spritepackHost = require('../../web/host.js');

const host = spritepackHost();

// The folder as a browser would give it: folders and files that it can
// read, links followed, and whether the owner may write each file.  FIFOs,
// devices and dangling links are not handed over.
function tree(dir, into) {
  for (const name of fs.readdirSync(dir)) {
    const full = path.join(dir, name);
    let st;
    try {
      st = fs.statSync(full);
    } catch (e) {
      continue;
    }
    if (st.isDirectory()) {
      const f = host.folder(name);
      f.parent = into;
      into.entries.push(f);
      tree(full, f);
    } else if (st.isFile()) {
      const top_ = into === top;
      const gone = top_ && name === process.env.SPRITEPACK_UNREADABLE;
      const changed = top_ && name === process.env.SPRITEPACK_CHANGED;
      into.entries.push({
        name,
        parent: into,
        readOnly: !(st.mode & 0o200),
        read(at, n) {
          if (gone)
            throw new Error('NotReadableError');
          if (changed)
            throw Object.assign(new Error('the file changed'), { name: 'changed' });
          const buf = Buffer.alloc(n);
          const fd = fs.openSync(full, 'r');
          try {
            return new Uint8Array(buf.buffer, 0, fs.readSync(fd, buf, 0, n, at));
          } finally {
            fs.closeSync(fd);
          }
        },
      });
    }
  }
  return into;
}

const module_ = new WebAssembly.Module(fs.readFileSync(process.argv[2]));
const top = host.folder('');
const root = tree('.', top);
const out = (fd) => (bytes) => fs.writeSync(fd, bytes);
const input = new Uint8Array(fs.readFileSync(0));
let taken = 0;
const stdin = {
  read(n) {
    const part = input.subarray(taken, taken + n);
    taken += part.length;
    return part;
  },
};
const result = host.run({
  module: module_,
  root,
  stdin,
  args: process.argv.slice(3),
  makeFolders: process.env.SPRITEPACK_MAKE_FOLDERS === '1',
  stderr: out(2),
  stdout: out(1),
});
for (const w of result.written) {
  const file = path.join('.', ...w.path);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.concat(w.chunks));
}
process.exitCode = result.status;
