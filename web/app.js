// The page: what the user chooses, the run in a worker, and the result.
// The module comes from spritepack-module.js and the worker's code from
// the functions of host.js and worker.js, so that the page works when
// opened from a file as well as from a server, and asks no host for
// anything.  The page reads the chosen files for the worker, as it asks.
'use strict';

const RECORD = 400;
// As many reads under way as the worker asks ahead: Chromium takes a read
// of a chosen file faster the more are under way, up to about 128.
const READS_AT_ONCE = 128;
const $ = (id) => document.getElementById(id);
const SUSPENDING = typeof WebAssembly.Suspending === 'function' &&
                   typeof WebAssembly.promising === 'function';

const state = {
  files: [],     // {path: [names below the chosen folder], file, handle}
  folders: [],   // paths of empty folders, which only a drop shows
  folderHandle: null,
  folderNames: null, // the names.txt at the chosen folder's top
  namesFile: null,   // a names file chosen on its own
  typed: false,      // whether the typed names are the source
  worker: null,
  stopping: false,
  received: [],  // sealed chunks of the landscape file, as the run goes
  result: null,
  layout: null,
  focus: -1,
  download: null,
  diagnosticsUrl: null,
};

function moduleBytes() {
  const hex = SPRITEPACK_MODULE;
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; i++)
    bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
  return bytes;
}

function plural(n, word) {
  return `${n.toLocaleString('en')} ${word}${n === 1 ? '' : 's'}`;
}

// A name the browser gave, fit to show: the controls that turn or mark the
// direction of text as the \xHH of their UTF-8 bytes, as the worker shows
// the names it reads.
function shownName(text) {
  return text.replace(/[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, (c) =>
    Array.from(new TextEncoder().encode(c), (b) => '\\x' + b.toString(16)).join(''));
}

// Choosing.  The names come from one source at a time, and the page says
// which: the typed names once the user types, else a names file chosen on
// its own, else the names.txt at the top of the chosen folder.

function namesSource() {
  if (state.typed)
    return { kind: 'typed', words: 'the typed names' };
  if (state.namesFile)
    return { kind: 'file', file: state.namesFile, words: shownName(state.namesFile.name) };
  if (state.folderNames)
    return { kind: 'folder', file: state.folderNames,
             words: `${shownName(state.folderNames.name)} from the chosen folder` };
  return null;
}

function describeNames() {
  const s = namesSource();
  const other = state.typed ? state.namesFile || state.folderNames : null;
  const use = $('use-file');
  use.hidden = !other;
  if (other)
    use.textContent = `Use ${shownName(other.name)} instead of the typed names`;
  let words;
  if (!s)
    words = 'No names yet: choose a names file, or type them.';
  else if (s.kind === 'typed')
    words = 'Names: the typed names.';
  else
    words = `Names: ${s.words} (${plural(s.file.size, 'byte')}). Typing names below uses them instead.`;
  $('names-chosen').textContent = words;
}

function describeChoice() {
  const n = state.files.length;
  $('chosen').textContent = n || state.folders.length ? `${plural(n, 'file')} chosen.`
                                                      : 'No folder chosen.';
  // The names list that a folder holds at its top, as examples/ does; what
  // came from the folder before goes with it.
  const list = state.files.find((f) => f.path.length === 1 && /^names\.txt$/i.test(f.path[0]));
  state.folderNames = list ? list.file : null;
  describeNames();
}

function chooseFolder(files, folders, handle) {
  state.files = files;
  state.folders = folders;
  state.folderHandle = handle;
  describeChoice();
}

function chooseFolderFiles(fileList) {
  chooseFolder(Array.from(fileList, (file) => ({
    path: (file.webkitRelativePath || file.name).split('/').slice(file.webkitRelativePath ? 1 : 0),
    file,
  })), [], null);
}

function chooseNamesFile(file) {
  state.namesFile = file;
  state.typed = false;
  describeNames();
}

function typedNames() {
  state.typed = $('names-text').value.trim() !== '' || !(state.namesFile || state.folderNames);
  describeNames();
}

function useFile() {
  state.typed = false;
  describeNames();
}

// The entries of a dropped folder, read in full: readEntries gives them in
// batches until it gives none.
function readFolder(entry, path, into) {
  return new Promise((resolve, reject) => {
    const reader = entry.createReader();
    const all = [];
    const more = () => reader.readEntries((batch) => {
      if (batch.length) {
        all.push(...batch);
        more();
        return;
      }
      if (!all.length && path.length)
        into.folders.push(path);
      Promise.all(all.map((e) => walk(e, path.concat(e.name), into))).then(resolve, reject);
    }, reject);
    more();
  });
}

function walk(entry, path, into) {
  if (entry.isDirectory)
    return readFolder(entry, path, into);
  return new Promise((resolve, reject) => entry.file((file) => {
    into.files.push({ path, file });
    resolve();
  }, reject));
}

// The entries of a folder given by a handle of the File System Access
// API, which a page opened from a file can read where it cannot read
// webkitGetAsEntry's entries.  Each file keeps its handle, through which
// it is read again when it changed after it was chosen.
async function walkHandle(handle, path, into) {
  if (handle.kind === 'file') {
    into.files.push({ path, file: await handle.getFile(), handle });
    return;
  }
  let empty = true;
  for await (const [name, child] of handle.entries()) {
    empty = false;
    await walkHandle(child, path.concat(name), into);
  }
  if (empty && path.length)
    into.folders.push(path);
}

// One folder dropped is the chosen folder itself; files, or several
// folders, are put in a chosen folder of their own.  The handles must be
// asked for while the drop event lasts.
async function drop(event) {
  event.preventDefault();
  $('drop').classList.remove('over');
  const items = Array.from(event.dataTransfer.items).filter((i) => i.kind === 'file');
  const into = { files: [], folders: [] };
  let folderHandle = null;
  if (items.length && items[0].getAsFileSystemHandle) {
    const handles = (await Promise.all(items.map((i) => i.getAsFileSystemHandle()))).filter(Boolean);
    if (handles.length === 1 && handles[0].kind === 'directory') {
      folderHandle = handles[0];
      await walkHandle(folderHandle, [], into);
    } else {
      await Promise.all(handles.map((h) => walkHandle(h, [h.name], into)));
    }
  } else {
    const entries = items.map((i) => i.webkitGetAsEntry()).filter(Boolean);
    if (entries.length === 1 && entries[0].isDirectory)
      await readFolder(entries[0], [], into);
    else
      await Promise.all(entries.map((e) => walk(e, [e.name], into)));
  }
  chooseFolder(into.files, into.folders, folderHandle);
}

// A folder chosen through the File System Access API, where the browser
// has it: the page may then write the landscape file into it.
async function pickFolder() {
  let handle;
  try {
    handle = await window.showDirectoryPicker({ mode: 'readwrite' });
  } catch (e) {
    return; // the user closed the picker
  }
  const into = { files: [], folders: [] };
  await walkHandle(handle, [], into);
  chooseFolder(into.files, into.folders, handle);
}

// Writes the landscape file where the run put it: its path holds the
// entries' own names, as the run found or made them.
async function writeBack() {
  const r = state.result, said = $('written');
  try {
    if ((await state.folderHandle.requestPermission({ mode: 'readwrite' })) !== 'granted') {
      said.textContent = 'The browser did not let the page write into the folder.';
      return;
    }
    let dir = state.folderHandle;
    for (const name of r.path.slice(0, -1))
      dir = await dir.getDirectoryHandle(name, { create: true });
    const file = await dir.getFileHandle(r.path[r.path.length - 1], { create: true });
    const out = await file.createWritable();
    await out.write(r.landscape);
    await out.close();
    said.textContent = `Written: ${r.path.map(shownName).join('/')} in the chosen folder, ` +
                       `${plural(r.length, 'byte')}.`;
  } catch (e) {
    said.textContent = `The landscape file could not be written into the folder: ${e.message}`;
  }
}

// Reading for the run: the first bytes of each file the worker asks for,
// several at a time, and handed over in batches.  A file that changed
// after it was chosen is read again through its handle, where the page has
// one; the browser reads no other.

const reading = { queue: [], busy: 0, done: [], posting: false };

// The first bytes of a file, as its first piece of a stream: the browser
// tells neither its size nor a slice of it as fast.
async function firstBytes(file) {
  const reader = file.stream().getReader();
  const got = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done)
      break;
    got.push(value);
    length += value.length;
    if (length >= RECORD) {
      reader.cancel();
      break;
    }
  }
  const out = new Uint8Array(Math.min(length, RECORD));
  for (let at = 0, i = 0; at < out.length; at += got[i++].length)
    out.set(got[i].subarray(0, out.length - at), at);
  return out.buffer;
}

// A stream that fails tells no reason, so its file is read once more in
// the way that does: a file that changed after it was chosen is refused as
// NotReadableError.
async function readOnce(file) {
  try {
    return await firstBytes(file);
  } catch (e) {
    return file.slice(0, RECORD).arrayBuffer();
  }
}

async function readHead(entry) {
  try {
    return await readOnce(entry.file);
  } catch (e) {
    if (e.name !== 'NotReadableError' || !entry.handle)
      throw e;
  }
  entry.file = await entry.handle.getFile();
  return readOnce(entry.file);
}

function readNext(worker) {
  while (reading.busy < READS_AT_ONCE && reading.queue.length) {
    const id = reading.queue.shift();
    reading.busy++;
    readHead(state.files[id]).then((bytes) => ({ id, bytes }),
                                  (e) => ({ id, error: e.name === 'NotReadableError' ? 'changed' : 'unreadable' }))
      .then((item) => {
        reading.busy--;
        reading.done.push(item);
        if (!reading.posting) {
          reading.posting = true;
          setTimeout(() => {
            reading.posting = false;
            const items = reading.done;
            reading.done = [];
            if (state.worker === worker)
              worker.postMessage({ type: 'heads', items }, items.filter((i) => i.bytes).map((i) => i.bytes));
          }, 0);
        }
        readNext(worker);
      });
  }
}

// Running.

function startWorker() {
  const code = `${spritepackHost}\n${spritepackWorker}\nspritepackWorker(spritepackHost());\n`;
  const url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
  const worker = new Worker(url);
  URL.revokeObjectURL(url);
  return worker;
}

function setRunning(on) {
  $('pack').setAttribute('aria-disabled', on ? 'true' : 'false');
  $('stop').hidden = !on;
  $('stop').disabled = false;
}

function pack() {
  if (state.worker)
    return;
  clearResult();
  const source = namesSource();
  if (!state.files.length && !state.folders.length) {
    $('outcome').textContent = source ? 'Choose the sprite folder first: the names are looked for in it.'
                                      : 'Choose the sprite folder first, and then the names.';
    return;
  }
  if (!source || (source.kind === 'typed' && !$('names-text').value.trim())) {
    $('outcome').textContent = 'Give the names first: choose a names file, or type them.';
    return;
  }
  const names = source.kind === 'typed' ? new Blob([$('names-text').value]) : source.file;
  state.source = source;
  state.stopping = false;
  state.received = [];
  state.lineCount = 0;
  state.done = 0;
  $('progress-box').hidden = false;
  $('progress').max = 1;
  $('progress').value = 0;
  $('progress-text').textContent = 'Starting.';
  $('outcome').textContent = `Packing, with the names of ${source.words}.`;
  setRunning(true);
  const worker = startWorker();
  state.worker = worker;
  reading.queue = [];
  reading.busy = 0;
  reading.done = [];
  worker.onmessage = (event) => {
    const m = event.data;
    if (state.worker !== worker)
      return;
    if (m.type === 'read') {
      reading.queue.push(...m.ids);
      readNext(worker);
    } else if (m.type === 'progress') {
      showProgress(m);
    } else if (m.type === 'done') {
      finish(m);
    } else if (m.type === 'failed') {
      fail(m.message);
    }
  };
  worker.onerror = (event) => fail(event.message);
  worker.postMessage({
    type: 'run',
    suspending: SUSPENDING,
    module: moduleBytes(),
    files: state.files.map((f) => (SUSPENDING ? { path: f.path } : { path: f.path, file: f.file })),
    folders: state.folders,
    names,
    makeFolders: $('make-folders').checked,
  });
}

function showProgress(m) {
  $('progress').max = Math.max(m.total, 1);
  $('progress').value = m.taken;
  state.done = m.done;
  $('progress-text').textContent =
    `${plural(m.done, 'name')} done, ${Math.floor(100 * m.taken / Math.max(m.total, 1))}% of the names list read.`;
  state.received.push(...m.sealed);
  for (const line of m.lines)
    addLine(line);
  state.lineCount = m.lineCount;
}

// A Stop reaches the run between two names, which then ends as an
// interrupted run does: its records so far go out whole.  Where the run
// cannot be reached while it works, the worker is ended instead, and the
// whole records that had come from it are kept.
function stop() {
  if (!state.worker || state.stopping)
    return;
  state.stopping = true;
  $('stop').disabled = true;
  $('progress-text').textContent = 'Stopping.';
  if (SUSPENDING) {
    state.worker.postMessage({ type: 'stop' });
    return;
  }
  const length = state.received.reduce((n, b) => n + b.size, 0);
  const whole = Math.floor(length / RECORD) * RECORD;
  finish({
    status: 255, stopped: true, path: ['D', 'DISK', 'VELDOR', 'landscp1.dat'],
    blobs: [new Blob(state.received).slice(0, whole)], length: whole,
    records: null, lineCount: state.lineCount, lineKinds: [], linePieces: [], ended: true,
  });
}

function stopWorker() {
  state.worker.terminate();
  state.worker = null;
  setRunning(false);
  // Focus that was on the run's buttons goes to what the run came to.
  const at = document.activeElement;
  if (!at || at === document.body || at.id === 'stop')
    $('outcome').focus();
}

function fail(message) {
  stopWorker();
  $('progress-box').hidden = true;
  $('outcome').textContent = `The page could not run the program: ${message}`;
}

function finish(m) {
  const records = Math.floor(m.length / RECORD);
  const detail = m.records || { count: records, detailed: 0, kinds: [0, 0, 0] };
  state.result = { ...m, records: detail, count: detail.detailed, total: records,
                   landscape: new Blob(m.blobs, { type: 'application/octet-stream' }) };
  state.worker.onmessage = null;
  stopWorker();
  $('progress').value = $('progress').max;
  $('progress-text').textContent = `${plural(Math.max(detail.count, state.done), 'name')} done.`;
  const file = m.path ? `D:\\${m.path.slice(1).map(shownName).join('\\')}` : 'the landscape file';
  const names = ` Names: ${state.source.words}.`;
  let words;
  if (m.stopped) {
    // The names begun, as the worker counted them, and the records made.
    const done = m.records ? detail.count : records;
    words = `Stopped after ${plural(done, 'name')}: ${file} holds their ${plural(records, 'whole record')}` +
            ` (exit status 255).${names}`;
  } else if (m.status === 0) {
    words = `Packed: ${plural(records, 'record')} in ${file}, closed cleanly (exit status 0).${names}`;
  } else {
    const first = state.firstLine ? state.firstLine.replace(/^spritepack: /, '') : 'unknown';
    words = `Something went wrong (exit status 255): ${first}. ` +
            `${plural(m.lineCount, 'diagnostic')} below; ` +
            (m.path ? `the landscape file holds ${plural(records, 'record')}.` : 'no landscape file.') + names;
  }
  if (m.lineKinds.some(([kind]) => kind.endsWith(': the file changed after the folder was chosen')))
    words += ' Some sprite files changed after the folder was chosen: choose the folder again to pack' +
             ' them as they are now.';
  $('outcome').textContent = words;
  showDiagnostics(m);
  if (m.path)
    offerDownload(m.path[m.path.length - 1], m.length);
  showResult();
}

// The file is handed to the browser as it came from the run, in chunks
// that the browser keeps; a link to it is made only when it is asked for.
function offerDownload(name, length) {
  const a = $('download');
  a.href = '#'; // a link without one is no link, and no stop for the keyboard
  a.download = name;
  a.textContent = `Download ${shownName(name)} (${plural(length, 'byte')})`;
  $('save').hidden = false;
  $('write-back').hidden = !state.folderHandle;
}

function download(event) {
  if (!state.result)
    return event.preventDefault();
  if (!state.download)
    state.download = URL.createObjectURL(state.result.landscape);
  $('download').href = state.download;
}

function clearResult() {
  if (state.download)
    URL.revokeObjectURL(state.download);
  if (state.diagnosticsUrl)
    URL.revokeObjectURL(state.diagnosticsUrl);
  state.download = null;
  state.diagnosticsUrl = null;
  state.result = null;
  state.focus = -1;
  state.lines = 0;
  state.firstLine = null;
  $('save').hidden = true;
  $('written').textContent = '';
  $('result').hidden = true;
  $('bytes-box').hidden = true;
  $('diagnostics').textContent = '';
  $('diagnostics-more').textContent = '';
  $('diagnostics-count').textContent = '';
  $('diagnostic-kinds').textContent = '';
  $('save-diagnostics').hidden = true;
  $('picture-more').textContent = '';
  $('cell').textContent = '';
}

// The diagnostics: the first ones listed, each a link to its cell when it
// is about a record; how many there were of each kind; and all of them as
// a text file.

function addLine(line) {
  state.lines++;
  if (!state.firstLine)
    state.firstLine = line.text;
  const li = document.createElement('li');
  if (line.record >= 0) {
    const a = document.createElement('a');
    a.href = `#record-${line.record + 1}`;
    a.textContent = line.text;
    a.dataset.record = line.record;
    a.setAttribute('aria-describedby', 'picture-heading');
    li.appendChild(a);
  } else {
    li.textContent = line.text;
  }
  $('diagnostics').appendChild(li);
  $('result').hidden = false;
}

function showDiagnostics(m) {
  if (!m.lineCount) {
    $('diagnostics-more').textContent = m.ended ? '' : 'None: the run had no problem to tell.';
    return;
  }
  $('diagnostics-count').textContent = `${plural(m.lineCount, 'diagnostic')} in all` +
    (m.lineCount > state.lines ? `; the first ${state.lines.toLocaleString('en')} are listed below.` : '.');
  const kinds = $('diagnostic-kinds');
  for (const [kind, n] of m.lineKinds.sort((a, b) => b[1] - a[1])) {
    const li = document.createElement('li');
    li.textContent = `${n.toLocaleString('en')} \u00d7 ${kind}`;
    kinds.appendChild(li);
  }
  if (m.linePieces.length) {
    state.diagnosticsUrl = URL.createObjectURL(new Blob(m.linePieces, { type: 'text/plain' }));
    const a = $('diagnostics-file');
    a.href = state.diagnosticsUrl;
    a.textContent = `Save all ${plural(m.lineCount, 'diagnostic')} as a text file`;
    $('save-diagnostics').hidden = false;
  }
}

// The picture.

function showResult() {
  $('result').hidden = false;
  const r = state.result;
  $('picture').setAttribute('aria-label',
    `${plural(r.count, 'record')}; ${counts(r.records.kinds)}. Use the arrow keys to go from record to record.`);
  if (r.total > r.count)
    $('picture-more').textContent = `The picture shows the first ${plural(r.count, 'record')} of ` +
      `${r.total.toLocaleString('en')}; all of them: ${counts(r.records.kinds)}.`;
  state.layout = drawPicture($('picture'), r.records, r.count);
  state.layout.framed = -1;
}

function counts(n) {
  return `${n[0].toLocaleString('en')} whole, ${n[1].toLocaleString('en')} short, ` +
         `${n[2].toLocaleString('en')} repeated`;
}

// A record in words: its number, its name, what filled it and why.
function describe(k) {
  const r = state.result.records;
  const kind = r.kind[k];
  let words = PICTURE_KIND_WORDS[kind];
  const from = k === 0 ? 'zeros' : 'the previous record';
  if (kind === 1)
    words += `: ${plural(r.filled[k], 'byte')}, the rest from ${from}`;
  if (kind === 2)
    words += k === 0 ? ' (zeros, as there is none)' : '';
  const reason = r.reason[k] ? r.reasons[r.reason[k]] : kind === 2 ? 'the file is empty' : '';
  return `Record ${(k + 1).toLocaleString('en')} of ${state.result.total.toLocaleString('en')}: ` +
         `${r.names[r.name[k]]}, ${words}${reason ? `; ${reason}` : ''}.`;
}

function showTip(k, x, y) {
  const tip = $('tip');
  if (k < 0) {
    tip.hidden = true;
    return;
  }
  tip.textContent = describe(k);
  tip.hidden = false;
  const box = $('picture-box').clientWidth;
  tip.style.left = Math.max(0, Math.min(x + 12, box - tip.offsetWidth)) + 'px';
  tip.style.top = y + 16 + 'px';
}

function cellPosition(k) {
  const l = state.layout;
  return { x: (k % l.columns) * l.cell, y: Math.floor(k / l.columns) * l.cell };
}

function focusCell(k, showBytesToo) {
  if (!state.result || k < 0 || k >= state.result.count)
    return;
  state.focus = k;
  frameCell($('picture'), state.layout, k, state.result.records);
  $('cell').textContent = describe(k);
  const p = cellPosition(k);
  showTip(k, p.x, p.y);
  if (showBytesToo)
    showBytes(k);
}

async function showBytes(k) {
  const r = state.result;
  const bytes = new Uint8Array(await r.landscape.slice(k * RECORD, (k + 1) * RECORD).arrayBuffer());
  if (state.result !== r)
    return;
  const rows = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = Array.from(bytes.subarray(at, at + 16));
    const hex = row.map((b) => b.toString(16).padStart(2, '0')).join(' ');
    const text = row.map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');
    rows.push(`${at.toString(16).padStart(3, '0')}  ${hex.padEnd(47)}  ${text}`);
  }
  $('bytes-heading').textContent =
    `Bytes of record ${(k + 1).toLocaleString('en')} (${r.records.names[r.records.name[k]]})`;
  $('bytes').textContent = rows.join('\n');
  $('bytes-box').hidden = false;
}

function pictureKey(event) {
  if (!state.result || !state.result.count)
    return;
  const columns = state.layout.columns, last = state.result.count - 1;
  const k = state.focus < 0 ? 0 : state.focus;
  const moves = {
    ArrowRight: k + 1, ArrowLeft: k - 1, ArrowDown: k + columns, ArrowUp: k - columns,
    Home: 0, End: last, PageDown: k + 10 * columns, PageUp: k - 10 * columns,
  };
  if (event.key in moves) {
    event.preventDefault();
    focusCell(Math.max(0, Math.min(last, moves[event.key])), false);
  } else if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    focusCell(k, true);
  }
}

function pointerCell(event) {
  const box = $('picture').getBoundingClientRect();
  const x = event.clientX - box.left, y = event.clientY - box.top;
  return { k: cellAt(state.layout, x, y), x, y };
}

function wire() {
  $('folder').addEventListener('change', (e) => chooseFolderFiles(e.target.files));
  $('names-file').addEventListener('change', (e) => e.target.files[0] && chooseNamesFile(e.target.files[0]));
  $('names-text').addEventListener('input', typedNames);
  $('use-file').addEventListener('click', useFile);
  $('pack').addEventListener('click', pack);
  $('stop').addEventListener('click', stop);
  $('write-back').addEventListener('click', writeBack);
  $('download').addEventListener('click', download);
  if (window.showDirectoryPicker) {
    $('pick-box').hidden = false;
    $('pick-folder').addEventListener('click', pickFolder);
  }
  const zone = $('drop');
  zone.addEventListener('dragover', (e) => {
    e.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (e) => drop(e).catch((err) => {
    $('chosen').textContent = `The dropped items could not be read: ${err.message || err}`;
  }));
  const picture = $('picture');
  picture.addEventListener('mousemove', (e) => {
    if (!state.result)
      return;
    const p = pointerCell(e);
    showTip(p.k, p.x, p.y);
  });
  picture.addEventListener('mouseleave', () => {
    if (state.focus < 0 || document.activeElement !== picture)
      $('tip').hidden = true;
  });
  picture.addEventListener('click', (e) => {
    if (state.result)
      focusCell(pointerCell(e).k, true);
  });
  picture.addEventListener('keydown', pictureKey);
  picture.addEventListener('focus', () => {
    if (state.result && state.focus < 0)
      focusCell(0, false);
  });
  picture.addEventListener('blur', () => ($('tip').hidden = true));
  $('diagnostics').addEventListener('click', (e) => {
    const a = e.target.closest('a[data-record]');
    if (!a || !state.result)
      return;
    e.preventDefault();
    const k = Number(a.dataset.record);
    state.focus = k;
    $('picture').focus();
    focusCell(k, true);
    const p = cellPosition(k);
    window.scrollTo({ top: $('picture').getBoundingClientRect().top + window.scrollY + p.y - 80 });
  });
  let width = 0;
  window.addEventListener('resize', () => {
    const now = $('picture-box').clientWidth;
    if (state.result && now !== width) {
      width = now;
      showResult();
      if (state.focus >= 0)
        focusCell(state.focus, false);
    }
  });
}

// The sources' own page has no module until it is built, and says so.
if (typeof SPRITEPACK_MODULE === 'string') {
  $('unbuilt').hidden = true;
  $('main').hidden = false;
  wire();
}
