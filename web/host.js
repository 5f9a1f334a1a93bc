// The page's side of the module's imports (platform/wasm/host.h), shared by
// the page's worker and the test runner under node.  It keeps the chosen
// folders as a tree and moves bytes; which entry a name stands for is the
// module's to decide, from the listings handed over here.
//
// A folder is {name, entries: [...]}; a file is {name, size, readOnly,
// read(at, n)}, where read yields a Uint8Array of at most n bytes at
// offset at.  A file that the run writes holds its bytes in chunks of
// CHUNK bytes in place of read, so that a long landscape file is never
// copied to grow, nor to be handed on.
//
// The whole is one function, so that the page can hand its text to a
// worker made from a Blob (a page opened from file:// may start no worker
// from a script file).
function spritepackHost() {
  'use strict';

  const FILE = 1, FOLDER = 2, READ_ONLY_FILE = 3;
  // A file's first bytes are kept once read: no more than the record that
  // a read fills, so what is kept never outweighs the landscape file.
  const HEAD = 400;
  const CHUNK = 1 << 20;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  function folder(name) {
    return { name, entries: [] };
  }

  // The entry of folder spelled exactly name, for building the tree from
  // the paths the browser gives, made when missing.
  function subfolder(parent, name) {
    if (!parent.byName)
      parent.byName = new Map(parent.entries.map((e) => [e.name, e]));
    let f = parent.byName.get(name);
    if (!f) {
      f = folder(name);
      f.parent = parent;
      parent.entries.push(f);
      parent.byName.set(name, f);
    }
    return f;
  }

  // Puts file (without its name) into the tree at path, an array of names.
  function add(root, path, file) {
    let f = root;
    for (const part of path.slice(0, -1))
      f = subfolder(f, part);
    if (file) {
      file.name = path[path.length - 1];
      file.parent = f;
      f.entries.push(file);
    } else {
      subfolder(f, path[path.length - 1]);
    }
  }

  function nameBytes(entry) {
    if (!entry.bytes)
      entry.bytes = encoder.encode(entry.name);
    return entry.bytes;
  }

  function kind(entry) {
    if (entry.entries)
      return FOLDER;
    return entry.readOnly ? READ_ONLY_FILE : FILE;
  }

  function listing(f) {
    if (f.listed && f.listedCount === f.entries.length)
      return f.listed;
    let size = 0;
    for (const e of f.entries)
      size += 3 + nameBytes(e).length;
    const out = new Uint8Array(size);
    let at = 0;
    for (const e of f.entries) {
      const b = nameBytes(e);
      out[at] = kind(e);
      out[at + 1] = b.length & 255;
      out[at + 2] = b.length >> 8;
      out.set(b, at + 3);
      at += 3 + b.length;
    }
    f.listed = out;
    f.listedCount = f.entries.length;
    return out;
  }

  // The bytes of a written file from at, at most n.
  function readWritten(file, at, n) {
    const out = new Uint8Array(Math.max(0, Math.min(n, file.length - at)));
    for (let done = 0; done < out.length;) {
      const chunk = file.chunks[Math.floor((at + done) / CHUNK)], from = (at + done) % CHUNK;
      const part = chunk.subarray(from, Math.min(CHUNK, from + out.length - done));
      out.set(part, done);
      done += part.length;
    }
    return out;
  }

  function readFile(file, at, n) {
    if (file.chunks)
      return readWritten(file, at, n);
    if (at + n > HEAD && file.size > HEAD)
      return file.read(at, n);
    if (!file.head)
      file.head = file.read(0, Math.min(file.size, HEAD));
    return file.head.subarray(Math.min(at, file.head.length), Math.min(at + n, file.head.length));
  }

  function writeFile(file, bytes) {
    for (let done = 0; done < bytes.length;) {
      const at = file.length % CHUNK;
      if (at === 0)
        file.chunks.push(new Uint8Array(CHUNK));
      const part = bytes.subarray(done, done + CHUNK - at);
      file.chunks[file.chunks.length - 1].set(part, at);
      done += part.length;
      file.length += part.length;
    }
  }

  // A written file's chunks, the last cut to what it holds.
  function chunksOf(file) {
    const last = file.length % CHUNK;
    return file.chunks.map((c, i) => (i === file.chunks.length - 1 && last ? c.subarray(0, last) : c));
  }

  function pathOf(entry) {
    const path = [];
    for (let e = entry; e.parent; e = e.parent)
      path.unshift(e.name);
    return path;
  }

  // One run of the module.  o: module (a WebAssembly.Module), root, stdin
  // (a Uint8Array), args (strings), makeFolders, and the callbacks
  // stderr(bytes), stdout(bytes), spriteNamed(bytes), spriteRead(count),
  // stdinTaken(count).  Yields the exit status and the files written, each
  // as its path and bytes.
  function run(o) {
    const folders = [o.root];
    const handles = [];
    const written = [];
    let memory = null;
    let stdinAt = 0;
    const bytes = (ptr, n) => new Uint8Array(memory.buffer, ptr, n);
    const call = (f, ...a) => f && f(...a);

    function folderId(f) {
      if (f.id === undefined) {
        f.id = folders.length;
        folders.push(f);
      }
      return f.id;
    }

    function open(file, writing) {
      handles.push({ file, at: 0, writing });
      return handles.length - 1;
    }

    function startWriting(file) {
      file.chunks = [];
      file.length = 0;
      if (!written.includes(file))
        written.push(file);
    }

    const imports = {
      args(buf, size) {
        const words = (o.args || []).map((w) => encoder.encode(w));
        const need = words.reduce((n, w) => n + w.length + 1, 0);
        if (need > size) {
          bytes(buf, 1)[0] = 0;
          return 1;
        }
        let at = buf;
        for (const w of words) {
          bytes(at, w.length).set(w);
          bytes(at + w.length, 1)[0] = 0;
          at += w.length + 1;
        }
        return words.length;
      },
      stdin_read(buf, n) {
        const part = o.stdin.subarray(stdinAt, stdinAt + n);
        bytes(buf, part.length).set(part);
        stdinAt += part.length;
        call(o.stdinTaken, stdinAt);
        return part.length;
      },
      stderr_write(text, n) {
        call(o.stderr, bytes(text, n).slice());
      },
      stdout_write(text, n) {
        call(o.stdout, bytes(text, n).slice());
        return 0;
      },
      folder_list(id, buf, size) {
        const l = listing(folders[id]);
        if (l.length <= size)
          bytes(buf, l.length).set(l);
        return l.length;
      },
      folder_of(id, index) {
        return folderId(folders[id].entries[index]);
      },
      folder_make(id, name, n) {
        const parent = folders[id];
        const made = folder(decoder.decode(bytes(name, n)));
        made.parent = parent;
        parent.entries.push(made);
        return folderId(made);
      },
      file_open(id, index) {
        return open(folders[id].entries[index], false);
      },
      file_create(id, index, name, n) {
        const parent = folders[id];
        let file = parent.entries[index];
        if (index < 0) {
          file = { name: decoder.decode(bytes(name, n)), size: 0, readOnly: false };
          parent.entries.push(file);
        }
        file.parent = parent;
        startWriting(file);
        return open(file, true);
      },
      file_read(h, buf, n) {
        const handle = handles[h];
        let got;
        try {
          got = readFile(handle.file, handle.at, n);
        } catch (e) {
          return -1;
        }
        bytes(buf, got.length).set(got);
        handle.at += got.length;
        return got.length;
      },
      file_write(h, buf, n) {
        try {
          writeFile(handles[h].file, bytes(buf, n));
        } catch (e) {
          return -1;
        }
        return n;
      },
      file_close(h) {
        handles[h] = null;
      },
      sprite_named(name, n) {
        call(o.spriteNamed, bytes(name, n).slice());
      },
      sprite_read(count) {
        call(o.spriteRead, count);
      },
    };
    const instance = new WebAssembly.Instance(o.module, { spritepack: imports });
    memory = instance.exports.memory;
    const status = instance.exports.spritepack(o.makeFolders ? 1 : 0);
    return {
      status,
      written: written.map((f) => ({ path: pathOf(f), chunks: chunksOf(f), length: f.length })),
    };
  }

  return { folder, add, run };
}

if (typeof module === 'object' && module.exports)
  module.exports = spritepackHost;
