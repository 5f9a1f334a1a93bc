// The page's side of the module's imports (platform/wasm/host.h), shared by
// the page's worker and the test runner under node.  It keeps the chosen
// folders as a tree and moves bytes; which entry a name stands for is the
// module's to decide, from the listings handed over here.
//
// A folder is {name, entries: [...]}; a file is {name, readOnly,
// read(at, n)}, where read yields a Uint8Array of at most n bytes at
// offset at, or a promise of one where the run may wait (see run), and
// throws, or rejects, with an error named 'changed' for a file that changed
// after it was chosen.  A file that the run writes holds its bytes in
// chunks of CHUNK bytes in place of read, so that a long landscape file is
// never copied to grow, nor to be handed on; a full chunk may be sealed, as
// the page seals it into a Blob, so that the run holds one chunk at a time.
//
// The whole is one function, so that the page can hand its text to a
// worker made from a Blob (a page opened from file:// may start no worker
// from a script file).
function spritepackHost() {
  'use strict';

  const FILE = 1, FOLDER = 2, READ_ONLY_FILE = 3;
  const CHANGED = -2;
  // A file's first bytes are kept once read: no more than the record that
  // a read fills, so what is kept is at most a record per chosen file.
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

  // Where the run may wait, a read may yield a promise of its bytes.
  function isPromise(value) {
    return value && typeof value.then === 'function';
  }

  // Chains then(f) onto a value that may be a promise, and stays plain for
  // a plain one, so that a run that never waits never makes a promise.
  function then(value, f) {
    return isPromise(value) ? value.then(f) : f(value);
  }

  // The bytes of a written file from at, at most n, across its chunks: a
  // sealed chunk is read through its own read(at, n).
  function readWritten(file, at, n) {
    const out = new Uint8Array(Math.max(0, Math.min(n, file.length - at)));
    const waits = [];
    for (let done = 0; done < out.length;) {
      const chunk = file.chunks[Math.floor((at + done) / CHUNK)], from = (at + done) % CHUNK;
      const part = Math.min(CHUNK - from, out.length - done);
      const into = done;
      const got = chunk instanceof Uint8Array ? chunk.subarray(from, from + part) : chunk.read(from, part);
      if (isPromise(got))
        waits.push(got.then((b) => out.set(b, into)));
      else
        out.set(got, into);
      done += part;
    }
    return waits.length ? Promise.all(waits).then(() => out) : out;
  }

  // A read within the first HEAD bytes is answered from them, read once;
  // the file's size is not asked for, as a browser may take long to tell.
  function readFile(file, at, n) {
    if (file.chunks)
      return readWritten(file, at, n);
    const answer = (head) => (at + n <= HEAD || head.length < HEAD
      ? head.subarray(Math.min(at, head.length), Math.min(at + n, head.length))
      : file.read(at, n));
    if (file.head)
      return answer(file.head);
    return then(file.read(0, HEAD), (head) => {
      file.head = head;
      return answer(head);
    });
  }

  // Appends bytes.  A chunk that fills is handed to seal, when there is
  // one, which takes a copy of it: the chunk then takes the next bytes.
  function writeFile(file, bytes, seal) {
    for (let done = 0; done < bytes.length;) {
      const at = file.length % CHUNK;
      if (at === 0)
        file.chunks.push(file.spare || new Uint8Array(CHUNK));
      file.spare = null;
      const last = file.chunks.length - 1;
      const part = bytes.subarray(done, done + CHUNK - at);
      file.chunks[last].set(part, at);
      done += part.length;
      file.length += part.length;
      if (seal && at + part.length === CHUNK) {
        file.spare = file.chunks[last];
        file.chunks[last] = seal(file.spare);
      }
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

  // What host_exit throws to unwind the module.
  function Exit(status) {
    this.status = status;
  }

  // One run of the module.  o: module (a WebAssembly.Module), root, stdin
  // ({read(n)}, which yields at most n bytes, none at the end), args
  // (strings), makeFolders, and the callbacks stderr(bytes), stdout(bytes),
  // spriteNamed(bytes), spriteRead(count), stdinTaken(count), stopAsked()
  // and seal(chunk), each optional but stdin; seal keeps a copy of a full
  // chunk and yields {read(at, n)}, which reads it back.  spriteNamed is
  // given a view of the module's memory, which holds the name only for the
  // call, as a copy per name would make garbage of every name.  With o.suspending (the
  // WebAssembly JavaScript Promise Integration) the reads may yield
  // promises, and the run itself yields a promise; without it every read
  // must yield its bytes at once.  Yields the exit status and the files
  // written, each as its path, chunks and length.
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

    // Moves what a read yielded into the module's memory, which may have
    // grown while the run waited.
    function moved(buf, got) {
      bytes(buf, got.length).set(got);
      return got.length;
    }

    function failure(e) {
      return e && e.name === 'changed' ? CHANGED : -1;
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
        return then(o.stdin.read(n), (part) => {
          stdinAt += part.length;
          call(o.stdinTaken, stdinAt);
          return moved(buf, part);
        });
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
          file = { name: decoder.decode(bytes(name, n)), readOnly: false };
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
          return failure(e);
        }
        const take = (part) => {
          handle.at += part.length;
          return moved(buf, part);
        };
        if (isPromise(got))
          return got.then(take, failure);
        return take(got);
      },
      file_write(h, buf, n) {
        try {
          writeFile(handles[h].file, bytes(buf, n), o.seal);
        } catch (e) {
          return -1;
        }
        return n;
      },
      file_close(h) {
        handles[h] = null;
      },
      stop_asked() {
        return o.stopAsked && o.stopAsked() ? 1 : 0;
      },
      exit(status) {
        throw new Exit(status);
      },
      sprite_named(name, n) {
        call(o.spriteNamed, bytes(name, n));
      },
      sprite_read(count) {
        call(o.spriteRead, count);
      },
    };
    if (o.suspending) {
      for (const name of ['stdin_read', 'file_read'])
        imports[name] = new WebAssembly.Suspending(imports[name]);
    }
    const instance = new WebAssembly.Instance(o.module, { spritepack: imports });
    memory = instance.exports.memory;
    const flags = o.makeFolders ? 1 : 0;
    const result = (status) => ({
      status,
      written: written.map((f) => ({ path: pathOf(f), chunks: chunksOf(f), length: f.length })),
    });
    const ended = (e) => {
      if (e instanceof Exit)
        return result(e.status);
      throw e;
    };
    if (o.suspending)
      return WebAssembly.promising(instance.exports.spritepack)(flags).then(result, ended);
    try {
      return result(instance.exports.spritepack(flags));
    } catch (e) {
      return ended(e);
    }
  }

  return { folder, add, run, CHUNK, HEAD };
}

if (typeof module === 'object' && module.exports)
  module.exports = spritepackHost;
