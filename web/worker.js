// The run, in a worker of its own so that the page never freezes: the
// module reads the chosen files through FileReaderSync as it needs them.
// The worker tells the page how far the run is, passes on each diagnostic
// line as the program writes it, and keeps, for the picture, what filled
// each record.
//
// Like host.js it is one function, whose text the page puts in a Blob.
function spritepackWorker(host) {
  'use strict';

  const WHOLE = 0, SHORT = 1, REPEAT = 2;
  const RECORD = 400;
  // The diagnostics that belong to a record, and the one that is a record
  // of its own: a name too long to be opened at all.
  const TOO_LONG = 'spritepack: name longer than 26 characters, not opened: ';
  const ABOUT_SPRITE = ['spritepack: cannot open sprite file ', 'spritepack: cannot read sprite file '];
  const TICK_MS = 100;

  const reader = new FileReaderSync();
  const decoder = new TextDecoder();

  function source(file) {
    return {
      size: file.size,
      readOnly: false,
      read(at, n) {
        return new Uint8Array(reader.readAsArrayBuffer(file.slice(at, at + n)));
      },
    };
  }

  function tree(files, folders) {
    const root = host.folder('');
    for (const f of files)
      host.add(root, f.path, source(f.file));
    for (const path of folders)
      host.add(root, path, null);
    return root;
  }

  // What filled each record, in arrays that grow with the run, and names
  // and reasons kept once each.
  function Records() {
    this.count = 0;
    this.kind = new Uint8Array(1024);
    this.filled = new Uint16Array(1024);
    this.name = new Uint32Array(1024);
    this.reason = new Uint32Array(1024);
    this.names = [];
    this.reasons = [''];
    this.known = new Map();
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

  Records.prototype.begin = function (name) {
    if (this.count === this.kind.length) {
      for (const field of ['kind', 'filled', 'name', 'reason']) {
        const grown = new this[field].constructor(this.count * 2);
        grown.set(this[field]);
        this[field] = grown;
      }
    }
    const k = this.count++;
    this.kind[k] = REPEAT;
    this.filled[k] = 0;
    this.name[k] = this.intern(this.names, name);
    this.reason[k] = 0;
  };

  Records.prototype.read = function (bytes) {
    const k = this.count - 1;
    this.filled[k] = Math.min(bytes, RECORD);
    this.kind[k] = bytes >= RECORD ? WHOLE : bytes > 0 ? SHORT : REPEAT;
  };

  Records.prototype.because = function (reason) {
    if (this.count > 0)
      this.reason[this.count - 1] = this.intern(this.reasons, reason);
  };

  // The record a diagnostic line is about, or -1 for one about the run.
  Records.prototype.line = function (text) {
    if (text.startsWith(TOO_LONG)) {
      this.begin(text.slice(TOO_LONG.length));
      this.because('name longer than 26 characters');
      return this.count - 1;
    }
    if (!ABOUT_SPRITE.some((start) => text.startsWith(start)) || this.count === 0)
      return -1;
    this.because(text.slice(text.lastIndexOf(': ') + 2));
    return this.count - 1;
  };

  Records.prototype.take = function () {
    const n = this.count;
    return {
      count: n,
      kind: this.kind.slice(0, n),
      filled: this.filled.slice(0, n),
      name: this.name.slice(0, n),
      reason: this.reason.slice(0, n),
      names: this.names,
      reasons: this.reasons,
    };
  };

  function pack(job) {
    const records = new Records();
    const lines = [];
    let pendingLines = [];
    let partial = '';
    let taken = 0;
    let lastTick = performance.now();
    let out = '';
    const stdin = job.names instanceof Uint8Array ? job.names
                                                  : new Uint8Array(reader.readAsArrayBuffer(job.names));

    function tick(force) {
      const now = performance.now();
      if (!force && now - lastTick < TICK_MS)
        return;
      lastTick = now;
      postMessage({ type: 'progress', done: records.count, taken, total: stdin.length,
                    lines: pendingLines });
      pendingLines = [];
    }

    function stderr(bytes) {
      partial += decoder.decode(bytes, { stream: true });
      let end;
      while ((end = partial.indexOf('\n')) >= 0) {
        const text = partial.slice(0, end);
        partial = partial.slice(end + 1);
        const line = { text, record: records.line(text) };
        lines.push(line);
        pendingLines.push(line);
      }
      tick(false);
    }

    const result = host.run({
      module: new WebAssembly.Module(job.module),
      root: tree(job.files, job.folders),
      stdin,
      args: [],
      makeFolders: job.makeFolders,
      stderr,
      stdout(bytes) {
        out += decoder.decode(bytes, { stream: true });
      },
      spriteNamed(bytes) {
        records.begin(decoder.decode(bytes));
        if ((records.count & 1023) === 0)
          tick(false);
      },
      spriteRead(bytes) {
        records.read(bytes);
      },
      stdinTaken(n) {
        taken = n;
      },
    });
    tick(true);
    const landscape = result.written.length ? result.written[0] : null;
    const chunks = landscape ? landscape.chunks : [];
    postMessage({
      type: 'done',
      status: result.status,
      path: landscape ? landscape.path : null,
      chunks,
      length: landscape ? landscape.length : 0,
      records: records.take(),
      lines,
      out,
    }, chunks.map((c) => c.buffer));
  }

  self.onmessage = (event) => {
    try {
      pack(event.data);
    } catch (e) {
      postMessage({ type: 'failed', message: String(e && e.message || e) });
    }
  };
}
