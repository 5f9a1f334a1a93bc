// The page: what the user chooses, the run in a worker, and the result.
// The module comes from spritepack-module.js and the worker's code from
// the functions of host.js and worker.js, so that the page works when
// opened from a file as well as from a server, and asks no host for
// anything.
'use strict';

const RECORD = 400;
const SHOWN_LINES = 1000; // diagnostics listed; the rest are counted
const $ = (id) => document.getElementById(id);

const state = {
  files: [],     // {path: [names below the chosen folder], file}
  folders: [],   // paths of empty folders, which only a drop shows
  namesFile: null,
  worker: null,
  result: null,
  layout: null,
  focus: -1,
  download: null,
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

// Choosing.

function describeChoice() {
  const n = state.files.length;
  $('chosen').textContent = n || state.folders.length ? `${plural(n, 'file')} chosen.`
                                                      : 'No folder chosen.';
  // The names list that a folder holds at its top, as examples/ does.
  if (!state.namesFile && !$('names-text').value.trim()) {
    const list = state.files.find((f) => f.path.length === 1 && /^names\.txt$/i.test(f.path[0]));
    if (list)
      chooseNames(list.file, `${list.path[0]} from the chosen folder`);
  }
}

function chooseFolderFiles(fileList) {
  state.files = Array.from(fileList, (file) => ({
    path: (file.webkitRelativePath || file.name).split('/').slice(file.webkitRelativePath ? 1 : 0),
    file,
  }));
  state.folders = [];
  state.folderHandle = null;
  describeChoice();
}

function chooseNames(file, words) {
  state.namesFile = file;
  $('names-chosen').textContent = `Names: ${words || file.name} (${plural(file.size, 'byte')}).`;
  $('forget-names').hidden = false;
}

function forgetNames() {
  state.namesFile = null;
  $('names-file').value = '';
  $('names-chosen').textContent = '';
  $('forget-names').hidden = true;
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
// webkitGetAsEntry's entries.
async function walkHandle(handle, path, into) {
  if (handle.kind === 'file') {
    into.files.push({ path, file: await handle.getFile() });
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
  state.files = into.files;
  state.folders = into.folders;
  state.folderHandle = folderHandle;
  describeChoice();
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
  state.files = into.files;
  state.folders = into.folders;
  state.folderHandle = handle;
  describeChoice();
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
    await out.write(new Blob(r.chunks));
    await out.close();
    said.textContent = `Written: ${r.path.join('/')} in the chosen folder, ${plural(r.length, 'byte')}.`;
  } catch (e) {
    said.textContent = `The landscape file could not be written into the folder: ${e.message}`;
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

function pack() {
  if (state.worker)
    return;
  const names = state.namesFile || new TextEncoder().encode($('names-text').value);
  clearResult();
  $('progress-box').hidden = false;
  $('progress').value = 0;
  $('progress-text').textContent = 'Starting.';
  $('outcome').textContent = 'Packing.';
  $('pack').disabled = true;
  const worker = startWorker();
  state.worker = worker;
  state.lines = [];
  worker.onmessage = (event) => {
    const m = event.data;
    if (m.type === 'progress')
      showProgress(m);
    else if (m.type === 'done')
      finish(m);
    else
      fail(m.message);
  };
  worker.onerror = (event) => fail(event.message);
  worker.postMessage({
    module: moduleBytes(),
    files: state.files,
    folders: state.folders,
    names,
    makeFolders: $('make-folders').checked,
  });
}

function showProgress(m) {
  $('progress').max = Math.max(m.total, 1);
  $('progress').value = m.taken;
  $('progress-text').textContent =
    `${plural(m.done, 'name')} done, ${Math.round(100 * m.taken / Math.max(m.total, 1))}% of the names list read.`;
  for (const line of m.lines)
    addLine(line);
}

function stopWorker() {
  state.worker.terminate();
  state.worker = null;
  $('pack').disabled = false;
}

function fail(message) {
  stopWorker();
  $('progress-box').hidden = true;
  $('outcome').textContent = `The page could not run the program: ${message}`;
}

function finish(m) {
  stopWorker();
  $('progress').value = $('progress').max;
  const records = Math.floor(m.length / RECORD);
  $('progress-text').textContent = `${plural(m.records.count, 'name')} done.`;
  state.result = { ...m, count: Math.min(records, m.records.count) };
  const file = m.path ? `D:\\${m.path.slice(1).join('\\')}` : 'the landscape file';
  if (m.status === 0) {
    $('outcome').textContent =
      `Packed: ${plural(records, 'record')} in ${file}, closed cleanly (exit status 0).`;
  } else {
    const first = m.lines.length ? m.lines[0].text.replace(/^spritepack: /, '') : 'unknown';
    $('outcome').textContent = `Something went wrong (exit status 255): ${first}. ` +
      `${plural(m.lines.length, 'diagnostic')} below; ` +
      (m.path ? `the landscape file holds ${plural(records, 'record')}.` : 'no landscape file.');
  }
  for (const line of m.lines.slice(state.lines.length))
    addLine(line);
  if (!m.lines.length)
    $('diagnostics-more').textContent = 'None: the run had no problem to tell.';
  if (m.path)
    offerDownload(m.path[m.path.length - 1], m.length);
  showResult();
}

// The file is put together for the download only when it is asked for, so
// that the page holds the landscape file once.
function offerDownload(name, length) {
  const a = $('download');
  a.href = '#'; // a link without one is no link, and no stop for the keyboard
  a.download = name;
  a.textContent = `Download ${name} (${plural(length, 'byte')})`;
  $('save').hidden = false;
  $('write-back').hidden = !state.folderHandle;
}

function download(event) {
  if (!state.result)
    return event.preventDefault();
  if (!state.download)
    state.download = URL.createObjectURL(new Blob(state.result.chunks, { type: 'application/octet-stream' }));
  $('download').href = state.download;
}

// n bytes of the landscape file from at, across its chunks.
function landscapeBytes(at, n) {
  const r = state.result, out = new Uint8Array(Math.max(0, Math.min(n, r.length - at)));
  for (let done = 0, i = 0, start = 0; i < r.chunks.length && done < out.length; i++) {
    const c = r.chunks[i];
    if (at + done < start + c.length) {
      const part = c.subarray(at + done - start, Math.min(c.length, at + out.length - start));
      out.set(part, done);
      done += part.length;
    }
    start += c.length;
  }
  return out;
}

function clearResult() {
  if (state.download)
    URL.revokeObjectURL(state.download);
  state.download = null;
  state.result = null;
  state.focus = -1;
  $('save').hidden = true;
  $('written').textContent = '';
  $('result').hidden = true;
  $('bytes-box').hidden = true;
  $('diagnostics').textContent = '';
  $('diagnostics-more').textContent = '';
  $('cell').textContent = '';
}

// The diagnostics, each a link to its cell when it is about a record.

function addLine(line) {
  state.lines.push(line);
  if (state.lines.length > SHOWN_LINES) {
    $('diagnostics-more').textContent =
      `and ${plural(state.lines.length - SHOWN_LINES, 'more line')}, not listed here.`;
    return;
  }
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

// The picture.

function showResult() {
  $('result').hidden = false;
  const r = state.result;
  $('picture').setAttribute('aria-label',
    `${plural(r.count, 'record')}; ${counts(r)}. Use the arrow keys to go from record to record.`);
  state.layout = drawPicture($('picture'), r.records, r.count);
  state.layout.framed = -1;
}

function counts(r) {
  const n = [0, 0, 0];
  for (let k = 0; k < r.count; k++)
    n[r.records.kind[k]]++;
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
  return `Record ${(k + 1).toLocaleString('en')} of ${state.result.count.toLocaleString('en')}: ` +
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

function showBytes(k) {
  const bytes = landscapeBytes(k * RECORD, RECORD);
  const rows = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = Array.from(bytes.subarray(at, at + 16));
    const hex = row.map((b) => b.toString(16).padStart(2, '0')).join(' ');
    const text = row.map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');
    rows.push(`${at.toString(16).padStart(3, '0')}  ${hex.padEnd(47)}  ${text}`);
  }
  const r = state.result.records;
  $('bytes-heading').textContent =
    `Bytes of record ${(k + 1).toLocaleString('en')} (${r.names[r.name[k]]})`;
  $('bytes').textContent = rows.join('\n');
  $('bytes-box').hidden = false;
}

function pictureKey(event) {
  if (!state.result)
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
  $('names-file').addEventListener('change', (e) => e.target.files[0] && chooseNames(e.target.files[0]));
  $('forget-names').addEventListener('click', forgetNames);
  $('pack').addEventListener('click', pack);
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
    if (state.result)
      focusCell(state.focus < 0 ? 0 : state.focus, false);
  });
  picture.addEventListener('blur', () => ($('tip').hidden = true));
  $('diagnostics').addEventListener('click', (e) => {
    const a = e.target.closest('a[data-record]');
    if (!a || !state.result)
      return;
    e.preventDefault();
    $('picture').focus();
    focusCell(Number(a.dataset.record), true);
    const p = cellPosition(Number(a.dataset.record));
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

wire();
