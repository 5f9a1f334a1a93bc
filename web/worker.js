// The run, in a worker of its own so that the page never freezes.  Where
// the browser lets WebAssembly wait for a promise, the module waits for its
// reads: the page reads the chosen files and hands their first bytes over
// (several at once, ahead of the names that will need them), the names
// list comes in slices, and a Stop reaches the run between two names.
// Elsewhere the worker reads through FileReaderSync, and a Stop ends the
// worker.  Either way the names list is read a slice at a time and the
// landscape file leaves the worker in sealed chunks, so that what the run
// holds does not grow with the list.  The worker tells the page how far the
// run is, and keeps for the picture what filled each of the first records.
//
// Like host.js it is one function, whose text the page puts in a Blob.
function spritepackWorker(host) {
  'use strict';

  const WHOLE = 0, SHORT = 1, REPEAT = 2;
  const RECORD = 400;
  // The records that the picture shows one by one; those past them are
  // counted by kind.
  const DETAIL = 250000;
  // The diagnostics listed one by one, and the kinds of line counted.
  const LISTED = 1000;
  const KINDS = 100;
  // The diagnostics that belong to a record, and the one that is a record
  // of its own: a name too long to be opened at all.
  const TOO_LONG = 'spritepack: name longer than 26 characters, not opened: ';
  const ABOUT_SPRITE = ['spritepack: cannot open sprite file ', 'spritepack: cannot read sprite file '];
  const TICK_MS = 100;       // the longest time between two reports
  const STEPS = 200;         // and reports at every 1/STEPS of the names list
  const YIELD_MS = 40;       // the longest time the run goes without a look at its messages
  const SLICE = 1 << 20;     // of the names list, read ahead one at a time
  const AHEAD = 128;         // files asked of the page at once
  const TEXT_PIECE = 1 << 20; // of the diagnostics, sealed as they fill

  // Whether the run may wait for a promise: where the browser can, and the
  // page reads for it.
  let suspending = false;
  const syncReader = typeof FileReaderSync === 'function' ? new FileReaderSync() : null;

  let job = null;
  let stopAsked = false;

  // Text fit to show: UTF-8 as it is, but each byte that is not part of a
  // UTF-8 character as \xHH, and so the bytes of the controls the program
  // escapes (C0, DEL, C1, U+FEFF) and of those that turn or mark the
  // direction of text (U+061C, U+200E, U+200F, U+202A-202E, U+2066-2069),
  // so that no name can make a line read as something else.
  function shown(bytes) {
    let out = '';
    const hex = (b) => '\\x' + b.toString(16).padStart(2, '0');
    for (let i = 0; i < bytes.length;) {
      const b = bytes[i];
      let n = b < 0x80 ? 1 : b >= 0xc2 && b < 0xe0 ? 2 : b >= 0xe0 && b < 0xf0 ? 3 : b >= 0xf0 && b < 0xf5 ? 4 : 0;
      let cp = n === 1 ? b : n === 2 ? b & 0x1f : n === 3 ? b & 0x0f : b & 0x07;
      for (let k = 1; k < n; k++) {
        const c = bytes[i + k];
        if (c === undefined || (c & 0xc0) !== 0x80) {
          n = 0;
          break;
        }
        cp = (cp << 6) | (c & 0x3f);
      }
      if (n === 3 && (cp < 0x800 || (cp >= 0xd800 && cp < 0xe000)))
        n = 0;
      if (n === 4 && (cp < 0x10000 || cp > 0x10ffff))
        n = 0;
      if (n === 0) {
        out += hex(b);
        i++;
        continue;
      }
      const hidden = cp < 0x20 || cp === 0x7f || (cp >= 0x80 && cp < 0xa0) || cp === 0xfeff ||
                     cp === 0x61c || cp === 0x200e || cp === 0x200f || (cp >= 0x202a && cp <= 0x202e) ||
                     (cp >= 0x2066 && cp <= 0x2069);
      out += hidden ? Array.from(bytes.subarray(i, i + n), hex).join('') : String.fromCodePoint(cp);
      i += n;
    }
    return out;
  }

  // The bytes of a Blob: a promise of them where the run may wait, else
  // the bytes themselves.
  function readBlob(blob) {
    if (suspending)
      return blob.arrayBuffer().then((b) => new Uint8Array(b));
    return new Uint8Array(syncReader.readAsArrayBuffer(blob));
  }

  // The bytes of a, then those of b.
  function concat(a, b) {
    const joined = new Uint8Array(a.length + b.length);
    joined.set(a);
    joined.set(b, a.length);
    return joined;
  }

  // What filled each of the first DETAIL records, in arrays that grow with
  // the run, names and reasons kept once each; past them, counts by kind.
  function Records() {
    this.count = 0;
    this.kind = new Uint8Array(1024);
    this.filled = new Uint16Array(1024);
    this.name = new Uint32Array(1024);
    this.reason = new Uint32Array(1024);
    this.names = [];
    this.reasons = [''];
    this.known = new Map();
    this.byBytes = new Map();
    this.kinds = [0, 0, 0];
    this.last = REPEAT;
  }

  Records.prototype.intern = function (list, text) {
    const key = (list === this.names ? 'n' : 'r') + text;
    let i = this.known.get(key);
    if (i === undefined) {
      i = list.length;
      list.push(text);
      this.known.set(key, i);
    }
    return i;
  };

  // A name's index among the names kept, found by its bytes.
  Records.prototype.nameOf = function (bytes) {
    const key = String.fromCharCode.apply(null, bytes);
    let i = this.byBytes.get(key);
    if (i === undefined) {
      i = this.intern(this.names, shown(bytes));
      this.byBytes.set(key, i);
    }
    return i;
  };

  Records.prototype.begin = function (name) {
    if (this.count > 0)
      this.kinds[this.last]++;
    this.last = REPEAT;
    const k = this.count++;
    if (k >= DETAIL)
      return;
    if (k === this.kind.length) {
      for (const field of ['kind', 'filled', 'name', 'reason']) {
        const grown = new this[field].constructor(Math.min(DETAIL, k * 2));
        grown.set(this[field]);
        this[field] = grown;
      }
    }
    this.kind[k] = REPEAT;
    this.filled[k] = 0;
    this.name[k] = this.nameOf(name);
    this.reason[k] = 0;
  };

  Records.prototype.read = function (bytes) {
    const k = this.count - 1;
    this.last = bytes >= RECORD ? WHOLE : bytes > 0 ? SHORT : REPEAT;
    if (k < DETAIL) {
      this.filled[k] = Math.min(bytes, RECORD);
      this.kind[k] = this.last;
    }
  };

  Records.prototype.because = function (reason) {
    if (this.count > 0 && this.count <= DETAIL)
      this.reason[this.count - 1] = this.intern(this.reasons, reason);
  };

  // The record a diagnostic line is about, or -1 for one about the run or
  // about a record that the picture does not show.
  Records.prototype.line = function (text, raw) {
    if (text.startsWith(TOO_LONG)) {
      this.begin(raw.subarray(TOO_LONG.length));
      this.because('name longer than 26 characters');
    } else if (ABOUT_SPRITE.some((start) => text.startsWith(start)) && this.count > 0) {
      this.because(text.slice(text.lastIndexOf(': ') + 2));
    } else {
      return -1;
    }
    return this.count <= DETAIL ? this.count - 1 : -1;
  };

  Records.prototype.take = function () {
    const n = Math.min(this.count, DETAIL);
    const kinds = this.kinds.slice();
    if (this.count > 0)
      kinds[this.last]++;
    return {
      count: this.count,
      detailed: n,
      kinds,
      kind: this.kind.slice(0, n),
      filled: this.filled.slice(0, n),
      name: this.name.slice(0, n),
      reason: this.reason.slice(0, n),
      names: this.names,
      reasons: this.reasons,
    };
  };

  // The diagnostics: the first LISTED for the page to show, a count of each
  // kind of line (the line without its name), and all of them as text in
  // sealed pieces, for the page to offer as a file.
  function Diagnostics() {
    this.count = 0;
    this.pending = [];
    this.kinds = new Map();
    this.text = '';
    this.pieces = [];
  }

  Diagnostics.prototype.add = function (text, record) {
    this.count++;
    if (this.count <= LISTED)
      this.pending.push({ text, record });
    let kind = text;
    const about = ABOUT_SPRITE.find((start) => text.startsWith(start));
    if (about)
      kind = `${about}NAME: ${text.slice(text.lastIndexOf(': ') + 2)}`;
    else if (text.startsWith(TOO_LONG))
      kind = `${TOO_LONG}NAME`;
    if (!this.kinds.has(kind) && this.kinds.size >= KINDS)
      kind = 'other lines';
    this.kinds.set(kind, (this.kinds.get(kind) || 0) + 1);
    this.text += text + '\n';
    if (this.text.length >= TEXT_PIECE)
      this.seal();
  };

  Diagnostics.prototype.seal = function () {
    if (this.text)
      this.pieces.push(new Blob([this.text], { type: 'text/plain' }));
    this.text = '';
  };

  // The names list, a Blob, read a slice ahead of the run.  Each slice is
  // read once, and its words are handed to look, which asks for the files
  // they name ahead of the run.
  function NamesList(blob, look) {
    this.blob = blob;
    this.at = 0;        // where the next slice starts
    this.slice = new Uint8Array(0);
    this.used = 0;      // of the slice
    this.next = null;   // the next slice, being read
    this.look = look;
    this.cut = new Uint8Array(0); // a word cut by the end of a slice
    this.ask();
  }

  NamesList.prototype.ask = function () {
    if (this.at >= this.blob.size) {
      this.next = null;
      return;
    }
    const part = this.blob.slice(this.at, this.at + SLICE);
    this.at += SLICE;
    const bytes = readBlob(part);
    this.next = suspending ? bytes.then((b) => this.arrived(b)) : this.arrived(bytes);
  };

  NamesList.prototype.arrived = function (bytes) {
    if (this.look)
      this.cut = this.look(concat(this.cut, bytes), this.at >= this.blob.size);
    return bytes;
  };

  // At most n bytes, as soon as the page has them; nothing at the end.
  NamesList.prototype.read = function (n) {
    if (this.used < this.slice.length) {
      const part = this.slice.subarray(this.used, this.used + n);
      this.used += part.length;
      return part;
    }
    if (!this.next)
      return this.slice.subarray(0, 0);
    const take = (bytes) => {
      this.slice = bytes;
      this.used = 0;
      this.ask();
      return this.read(n);
    };
    return suspending ? this.next.then(take) : take(this.next);
  };

  // The first bytes of the chosen files, which the page reads on request.
  // A file is asked for once, when the run or a name ahead of it needs it,
  // at most AHEAD at a time beyond what the run waits for.
  function Reads() {
    this.waiting = new Map(); // id -> {promise, resolve, reject}
    this.queue = [];
    this.asked = 0;
    this.sent = new Set();
  }

  Reads.prototype.want = function (id, now) {
    let w = this.waiting.get(id);
    if (!w) {
      w = {};
      w.promise = new Promise((resolve, reject) => Object.assign(w, { resolve, reject }));
      this.waiting.set(id, w);
      this.queue.push(id);
    }
    if (now && !this.sent.has(id))
      this.send([id]);
    this.pump();
    return w.promise;
  };

  Reads.prototype.send = function (ids) {
    for (const id of ids)
      this.sent.add(id);
    this.asked += ids.length;
    postMessage({ type: 'read', ids });
  };

  Reads.prototype.pump = function () {
    const ids = [];
    while (this.asked + ids.length < AHEAD && this.queue.length) {
      const id = this.queue.shift();
      if (!this.sent.has(id))
        ids.push(id);
    }
    if (ids.length)
      this.send(ids);
  };

  Reads.prototype.got = function (items) {
    for (const item of items) {
      const w = this.waiting.get(item.id);
      this.asked--;
      if (!w)
        continue;
      // The host keeps what came; a file is asked for once.
      this.waiting.set(item.id, { promise: w.promise });
      if (item.bytes)
        w.resolve(new Uint8Array(item.bytes));
      else
        w.reject(Object.assign(new Error(item.error), { name: item.error }));
    }
    this.pump();
  };

  // The tree of the chosen files.  Each file is read whole for its first
  // bytes, through the page where the run may wait, else through its File.
  function tree(files, folders, reads) {
    const root = host.folder('');
    files.forEach((f, id) => {
      const entry = { readOnly: false, id };
      entry.read = (at, n) => {
        if (suspending) {
          if (at === 0)
            return reads.want(id, true).then((head) => head.subarray(0, n));
          return Promise.reject(new Error('unread'));
        }
        try {
          return new Uint8Array(syncReader.readAsArrayBuffer(f.file.slice(at, at + n)));
        } catch (e) {
          throw Object.assign(new Error(e.name), { name: e.name === 'NotReadableError' ? 'changed' : e.name });
        }
      };
      host.add(root, f.path, entry);
    });
    for (const path of folders)
      host.add(root, path, null);
    return root;
  }

  // Which file a word most likely names, as the page can guess it without
  // the module's rules: its parts matched ignoring case, drive X: as the
  // folder X.  A wrong guess costs only a read that the run does not use.
  function guesser(root, reads) {
    const upper = (f) => {
      if (!f.upper) {
        f.upper = new Map();
        for (const e of f.entries)
          f.upper.set(e.name.toUpperCase(), e);
      }
      return f.upper;
    };
    const decoder = new TextDecoder();
    const seen = new Set();
    const guess = (word) => {
      let parts = word.toUpperCase().split(/[\\/]/);
      let f = root;
      const drive = /^([A-Z]):(.*)$/.exec(parts[0]);
      if (drive) {
        f = upper(root).get(drive[1]);
        parts[0] = drive[2];
      }
      parts = parts.filter((p) => p && p !== '.');
      for (let i = 0; f && f.entries && i < parts.length; i++)
        f = parts[i] === '..' ? f.parent || f : upper(f).get(parts[i]);
      if (f && !f.entries && f.id !== undefined && !seen.has(f.id)) {
        seen.add(f.id);
        reads.want(f.id, false).catch(() => {});
      }
    };
    // Words end at blanks, line ends, zero bytes and Ctrl-Z; a word that
    // the slice cuts is given back, to be joined to the next one.
    const seenWords = new Set();
    return (bytes, last) => {
      let end = bytes.length;
      if (!last)
        while (end > 0 && bytes[end - 1] > 0x20 && bytes[end - 1] !== 0x1a)
          end--;
      for (const word of decoder.decode(bytes.subarray(0, end)).split(/[\x00-\x20\x1a]+/)) {
        if (word && word.length <= 64 && !seenWords.has(word)) {
          seenWords.add(word);
          guess(word);
        }
      }
      return bytes.slice(end);
    };
  }

  // A promise that lets the worker's messages in, a Stop among them.
  function breathe() {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    });
  }

  function pack(j) {
    const records = new Records();
    const diagnostics = new Diagnostics();
    const reads = new Reads();
    j.reads = reads;
    const sealed = [];
    let newlySealed = [];
    let partial = new Uint8Array(0);
    let taken = 0;
    let lastTick = performance.now();
    let lastBreath = lastTick;
    let step = 0;
    let out = '';
    const root = tree(j.files, j.folders, reads);
    const names = new NamesList(j.names, suspending ? guesser(root, reads) : null);
    const total = j.names.size;

    function tick(force) {
      const now = performance.now();
      const at = Math.floor(STEPS * taken / Math.max(total, 1));
      if (!force && at === step && now - lastTick < TICK_MS)
        return;
      step = at;
      lastTick = now;
      postMessage({ type: 'progress', done: records.count, taken, total,
                    lines: diagnostics.pending, lineCount: diagnostics.count, sealed: newlySealed });
      diagnostics.pending = [];
      newlySealed = [];
    }

    function stderr(bytes) {
      const joined = concat(partial, bytes);
      let start = 0;
      for (let end = joined.indexOf(10); end >= 0; end = joined.indexOf(10, start)) {
        const raw = joined.subarray(start, end);
        const text = shown(raw);
        diagnostics.add(text, records.line(text, raw));
        start = end + 1;
      }
      partial = joined.slice(start);
      tick(false);
    }

    const stdin = {
      read(n) {
        const now = performance.now();
        if (suspending && now - lastBreath > YIELD_MS) {
          lastBreath = now;
          return breathe().then(() => names.read(n));
        }
        return names.read(n);
      },
    };

    const ran = host.run({
      module: new WebAssembly.Module(j.module),
      root,
      stdin,
      args: [],
      makeFolders: j.makeFolders,
      suspending,
      stderr,
      stdout(bytes) {
        out += new TextDecoder().decode(bytes, { stream: true });
      },
      spriteNamed(bytes) {
        records.begin(bytes);
        if ((records.count & 255) === 0)
          tick(false);
      },
      spriteRead(bytes) {
        records.read(bytes);
      },
      stdinTaken(n) {
        taken = n;
        tick(false);
      },
      stopAsked: () => stopAsked,
      seal(chunk) {
        const blob = new Blob([chunk]);
        sealed.push(blob);
        newlySealed.push(blob);
        return { read: (at, n) => readBlob(blob.slice(at, at + n)) };
      },
    });

    const finish = (result) => {
      tick(true);
      diagnostics.seal();
      const landscape = result.written.length ? result.written[0] : null;
      const tail = landscape && landscape.chunks.length > sealed.length
        ? new Blob([landscape.chunks[landscape.chunks.length - 1]]) : null;
      postMessage({
        type: 'done',
        status: result.status,
        stopped: stopAsked,
        path: landscape ? landscape.path : null,
        blobs: landscape ? sealed.concat(tail ? [tail] : []) : [],
        length: landscape ? landscape.length : 0,
        records: records.take(),
        lineCount: diagnostics.count,
        lineKinds: Array.from(diagnostics.kinds),
        linePieces: diagnostics.pieces,
        out,
      });
    };
    return suspending ? ran.then(finish) : finish(ran);
  }

  function failed(e) {
    postMessage({ type: 'failed', message: String((e && e.message) || e) });
  }

  self.onmessage = (event) => {
    const m = event.data;
    if (m.type === 'stop') {
      stopAsked = true;
    } else if (m.type === 'heads') {
      if (job)
        job.reads.got(m.items);
    } else if (m.type === 'run') {
      job = m;
      suspending = m.suspending && typeof WebAssembly.Suspending === 'function';
      try {
        const p = pack(m);
        if (p && p.catch)
          p.catch(failed);
      } catch (e) {
        failed(e);
      }
    }
  };

}
