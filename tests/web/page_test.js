// The page in headless Chromium: files chosen through the page's own
// inputs, a run, and what a user gets from it: the downloaded bytes, which
// must be the Linux build's for the same folder and names, the cells'
// colours and words, the diagnostics and their links, and the progress of a
// long run.  No request may leave the machine: every one the page makes is
// of a file, a blob or a server of the test's own on 127.0.0.1.
//   node --test page_test.js   with SPRITEPACK_WEB (build/web) and
//   SPRITEPACK_BIN (build/spritepack) set
'use strict';

const assert = require('assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const test = require('node:test');
const { unable, launch } = require('./browser.js');

const WEB = process.env.SPRITEPACK_WEB || '';
const BIN = path.resolve(process.env.SPRITEPACK_BIN || 'spritepack');
const EXAMPLES = path.join(__dirname, '..', '..', 'examples');
const RECORD = 400;
const COLOURS = { whole: [0x00, 0x72, 0xb2], short: [0xb3, 0x5c, 0x00], repeat: [0xa8, 0x45, 0x7d] };

function why() {
  if (!WEB || !fs.existsSync(path.join(WEB, 'spritepack-module.js')))
    return 'spritepack.wasm is not built here';
  return unable();
}

const skipped = why();

// Everything the tests make goes into one folder of the temporary folder,
// Chromium's own files too; each test removes what it made, and the last
// check is that nothing was left there.
const SCRATCH = skipped ? '' : fs.mkdtempSync(path.join(os.tmpdir(), 'spritepack-web-'));
if (SCRATCH)
  process.env.TMPDIR = SCRATCH;
if (skipped && process.env.CI)
  throw new Error(skipped);
if (skipped)
  console.log(`skipped: ${skipped}`);

function tempDir() {
  return fs.mkdtempSync(path.join(SCRATCH, 'case-'));
}

function removeDir(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
}

function put(dir, name, bytes) {
  const file = path.join(dir, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
}

// Bytes of a sprite file that no other file shares.
function sprite(seed, size) {
  const b = Buffer.alloc(size);
  for (let i = 0; i < size; i++)
    b[i] = (seed * 31 + 37 * i) & 255;
  return b;
}

// What the Linux build makes of the same folder and names.
function linuxLandscape(folder, names) {
  const work = tempDir();
  fs.cpSync(folder, work, { recursive: true });
  fs.mkdirSync(path.join(work, 'D', 'DISK', 'VELDOR'), { recursive: true });
  const r = spawnSync(BIN, [], { cwd: work, input: names, env: { ...process.env, DOS_DRIVE_D: 'D' } });
  const bytes = fs.readFileSync(path.join(work, 'D', 'DISK', 'VELDOR', 'landscp1.dat'));
  removeDir(work);
  return { status: r.status, bytes, err: r.stderr.toString() };
}

// A page of a fresh browser, its downloads going to a folder of the test's,
// and every request it makes noted.
async function openPage(browser, url, width) {
  const page = await browser.newPage();
  await page.setViewport({ width: width || 1000, height: 800 });
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const downloads = tempDir();
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior',
                 { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
  const consoleErrors = [];
  page.on('console', (m) => m.type() === 'error' && consoleErrors.push(m.text()));
  await page.goto(url);
  return { page, requests, errors, consoleErrors, downloads, cdp };
}

async function closePage(p) {
  await p.page.close();
  removeDir(p.downloads);
}

function pageUrl() {
  return 'file://' + path.join(path.resolve(WEB), 'index.html');
}

async function chooseFolder(page, dir) {
  const input = await page.$('#folder');
  await input.uploadFile(dir);
  await page.waitForFunction(() => document.getElementById('chosen').textContent !== 'No folder chosen.');
}

// The outcome of the run under way, once it has ended.
async function outcome(page) {
  await page.waitForFunction(() => document.getElementById('pack').getAttribute('aria-disabled') !== 'true' &&
                                   /exit status|could not run/.test(document.getElementById('outcome').textContent),
                             { timeout: 120000 });
  return page.$eval('#outcome', (e) => e.textContent);
}

async function packAndWait(page) {
  await page.click('#pack');
  return outcome(page);
}

// Makes the page's names file a Blob that make(names) yields in the page,
// with names a File's name, as a user's choice would.
async function chooseNamesBlob(page, name, make, arg) {
  await page.evaluate(async (name, make, arg) => {
    const blob = await (0, eval)(`(${make})`)(arg);
    const list = new DataTransfer();
    list.items.add(new File([blob], name));
    const input = document.getElementById('names-file');
    input.files = list.files;
    input.dispatchEvent(new Event('change'));
  }, name, make.toString(), arg);
}

// A names list of names (an array) over and over, count times, as a Blob
// of references to a few pieces of about 64 KiB, which costs the page next
// to nothing however long the list.
function repeatedNames(arg) {
  const text = arg.names.join('\n') + '\n';
  const per = Math.max(1, Math.floor(65536 / text.length));
  const piece = new Blob([text.repeat(per)]);
  const parts = new Array(Math.floor(arg.count / per)).fill(piece);
  parts.push(text.repeat(arg.count % per));
  return new Blob(parts);
}

// Waits until the page says that at least n names are done, and yields how
// many it says.
async function namesDone(page, n) {
  await page.waitForFunction((n) => {
    const m = /^([0-9,]+) names? done/.exec(document.getElementById('progress-text').textContent);
    return m && Number(m[1].replace(/,/g, '')) >= n;
  }, { timeout: 120000 }, n);
  const text = await page.$eval('#progress-text', (e) => e.textContent);
  return Number(/^([0-9,]+)/.exec(text)[1].replace(/,/g, ''));
}

// The resident size of the browser's page processes together, in bytes.
function pagesResident(browser) {
  const profile = browser.process().spawnargs.find((a) => a.startsWith('--user-data-dir='));
  let sum = 0;
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (cmd.includes(profile) && cmd.includes('--type=renderer'))
        sum += 1024 * Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
    } catch (e) {
      // gone
    }
  }
  return sum;
}

// The page's JavaScript memory, its workers' too, after a collection.
async function heapOf(page) {
  let sum = 0;
  for (const target of [page.target(), ...page.workers().map((w) => w.client)]) {
    const cdp = target.createCDPSession ? await target.createCDPSession() : target;
    await cdp.send('HeapProfiler.collectGarbage');
    const use = await cdp.send('Runtime.getHeapUsage');
    sum += use.usedSize + (use.backingStorageSize || 0);
    if (target.createCDPSession)
      await cdp.detach();
  }
  return sum;
}

// Clicks the link (the landscape file's unless given) and yields the bytes
// downloaded, under the name that the link gives.  Each download is kept
// by its own id, so that a second of one name is not taken for the first.
async function download(p, link) {
  link = link || '#download';
  let timer, begun = null;
  const done = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error('no download came')), 60000);
    const will = (e) => (begun = e);
    const progress = (e) => {
      if (!begun || e.guid !== begun.guid)
        return;
      p.cdp.off('Browser.downloadWillBegin', will);
      p.cdp.off('Browser.downloadProgress', progress);
      if (e.state === 'completed')
        resolve();
      else if (e.state === 'canceled')
        reject(new Error('the download was cancelled'));
      else
        p.cdp.on('Browser.downloadProgress', progress);
    };
    p.cdp.on('Browser.downloadWillBegin', will);
    p.cdp.on('Browser.downloadProgress', progress);
  }).finally(() => clearTimeout(timer));
  await p.page.click(link);
  await done;
  assert.strictEqual(begun.suggestedFilename, await p.page.$eval(link, (a) => a.download));
  return fs.readFileSync(path.join(p.downloads, begun.guid));
}

// The colour at the top left of cell k, which every shape fills.
async function cellColour(page, k) {
  return page.evaluate((k) => {
    const canvas = document.getElementById('picture');
    const cell = cellSize(Number(canvas.dataset.count || 0) || 1);
    const columns = Math.floor(canvas.width / cell);
    const x = (k % columns) * cell, y = Math.floor(k / columns) * cell;
    return Array.from(canvas.getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3));
  }, k);
}

// The heading of record k's bytes, once they are shown.
async function shownBytes(page, k) {
  await page.waitForFunction((k) => document.getElementById('bytes-heading').textContent
    .startsWith(`Bytes of record ${k} `), {}, k);
  return page.$eval('#bytes-heading', (e) => e.textContent);
}

// The words that the picture gives for cell k, when it has the focus.
async function cellWords(page, k) {
  await page.focus('#picture');
  await page.keyboard.press('Home');
  for (let i = 0; i < k; i++)
    await page.keyboard.press('ArrowRight');
  return page.$eval('#cell', (e) => e.textContent);
}

function onlyLocal(requests, allowed) {
  for (const url of requests)
    assert.ok(/^(file|blob|data):/.test(url) || (allowed && url.startsWith(allowed)),
              `a request that leaves the page: ${url}`);
}

test('the page', { skip: skipped || false }, async (t) => {
  const browser = await launch();
  t.after(() => browser.close());

  await t.test('packs the bundled examples as the Linux build does', async () => {
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, EXAMPLES);
    assert.match(await p.page.$eval('#names-chosen', (e) => e.textContent), /names\.txt from the chosen folder/);
    const outcome = await packAndWait(p.page);
    assert.match(outcome, /^Packed: 5 records in D:\\DISK\\VELDOR\\landscp1\.dat, closed cleanly \(exit status 0\)/);
    const linux = linuxLandscape(EXAMPLES, fs.readFileSync(path.join(EXAMPLES, 'names.txt')));
    assert.strictEqual(linux.status, 0);
    assert.ok((await download(p)).equals(linux.bytes), 'the downloaded bytes are the Linux build\'s');
    // grass, water, tree (250 bytes), rock (1,000), 00.
    const kinds = ['whole', 'whole', 'short', 'whole', 'whole'];
    for (let k = 0; k < kinds.length; k++)
      assert.deepStrictEqual(await cellColour(p.page, k), COLOURS[kinds[k]], `cell ${k + 1}`);
    assert.strictEqual(await cellWords(p.page, 2),
                       'Record 3 of 5: tree.spr, a short sprite file: 250 bytes, the rest from the previous record.');
    await p.page.keyboard.press('Enter');
    await shownBytes(p.page, 3);
    const dump = await p.page.$eval('#bytes', (e) => e.textContent.split('\n'));
    const tree = fs.readFileSync(path.join(EXAMPLES, 'tree.spr'));
    assert.strictEqual(dump.length, 25);
    assert.ok(dump[0].startsWith('000  ' + Array.from(tree.subarray(0, 16), (b) => b.toString(16).padStart(2, '0')).join(' ')));
    assert.match(await p.page.$eval('#diagnostics-more', (e) => e.textContent), /^None/);
    onlyLocal(p.requests);
    assert.deepStrictEqual(p.errors, []);
    await closePage(p);
  });

  await t.test('shows each problem, links it to its cell, and fails the run', async () => {
    const dir = tempDir();
    put(dir, 'a.spr', sprite(1, 400));
    put(dir, 'Short.SPR', sprite(2, 150));
    put(dir, 'sub/x.spr', sprite(3, 400));
    put(dir, 's0.spr', sprite(4, 400));
    const names = 'a.spr missing.spr short.spr CON sub\\x.spr SUB ' +
                  'abcdefghijklmnopqrstuvwxyz.spr s0.spr';
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, dir);
    await p.page.type('#names-text', names);
    const outcome = await packAndWait(p.page);
    assert.match(outcome, /^Something went wrong \(exit status 255\): cannot open sprite file missing\.spr: file not found\. 4 diagnostics below; the landscape file holds 8 records\./);
    const linux = linuxLandscape(dir, names);
    assert.strictEqual(linux.status, 255);
    assert.ok((await download(p)).equals(linux.bytes), 'the downloaded bytes are the Linux build\'s');
    const kinds = ['whole', 'repeat', 'short', 'repeat', 'whole', 'repeat', 'repeat', 'whole'];
    for (let k = 0; k < kinds.length; k++)
      assert.deepStrictEqual(await cellColour(p.page, k), COLOURS[kinds[k]], `cell ${k + 1}`);
    const lines = await p.page.$$eval('#diagnostics li', (li) => li.map((l) => {
      const a = l.querySelector('a');
      return { text: l.textContent, record: a ? Number(a.dataset.record) : -1 };
    }));
    assert.deepStrictEqual(lines, [
      { text: 'spritepack: cannot open sprite file missing.spr: file not found', record: 1 },
      { text: 'spritepack: cannot open sprite file CON: is a device', record: 3 },
      { text: 'spritepack: cannot open sprite file SUB: is a folder', record: 5 },
      { text: 'spritepack: name longer than 26 characters, not opened: abcdefghijklmnopqrstuvwxyz', record: 6 },
    ]);
    assert.strictEqual(await cellWords(p.page, 3),
                       'Record 4 of 8: CON, a repeat of the previous record; is a device.');
    // A diagnostic's link takes the focus to its cell, with its bytes.
    await p.page.click('#diagnostics li:nth-child(3) a');
    assert.strictEqual(await p.page.evaluate(() => document.activeElement.id), 'picture');
    assert.strictEqual(await p.page.$eval('#cell', (e) => e.textContent),
                       'Record 6 of 8: SUB, a repeat of the previous record; is a folder.');
    assert.strictEqual(await shownBytes(p.page, 6), 'Bytes of record 6 (SUB)');
    onlyLocal(p.requests);
    await closePage(p);
    removeDir(dir);
  });

  await t.test('shows the progress of 100,000 names, and a cell for each', async () => {
    const dir = tempDir();
    for (let i = 0; i < 10; i++)
      put(dir, `sp${i}.spr`, sprite(i, i === 3 ? 200 : 400));
    let names = '';
    for (let i = 0; i < 100000; i++)
      names += `SP${i % 10}.SPR\n`;
    names += 'x0\n';
    put(dir, 'names.txt', names);
    put(dir, 'x0', sprite(99, 400));
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, dir);
    // Every value the bar takes, as the page sets it.
    await p.page.evaluate(() => {
      window.seen = [];
      const bar = document.getElementById('progress');
      new MutationObserver(() => window.seen.push([bar.value, bar.max,
        document.getElementById('progress-text').textContent]))
        .observe(bar, { attributes: true });
    });
    const outcome = await packAndWait(p.page);
    assert.match(outcome, /^Packed: 100,001 records/);
    const seen = await p.page.evaluate(() => window.seen);
    const middle = seen.filter(([v, max]) => v > 0 && v < max && max === Buffer.byteLength(names));
    // The bar moves with the names list read, in steps of at most 1/200
    // of it however fast the run, and never back.
    const values = [...new Set(middle.map(([v]) => v))];
    assert.ok(values.length >= 150, `the bar stood at ${values.length} places between its ends`);
    assert.deepStrictEqual(middle.map(([v]) => v), [...middle.map(([v]) => v)].sort((a, b) => a - b));
    const done = middle.map(([, , text]) => Number(/^([0-9,]+) names done, [0-9]+% of the names list read\.$/
      .exec(text)[1].replace(/,/g, '')));
    assert.ok(new Set(done).size >= 150, 'the names done move with the bar');
    const bytes = await download(p);
    assert.strictEqual(bytes.length, 100001 * RECORD);
    assert.ok(bytes.equals(linuxLandscape(dir, names).bytes), 'the downloaded bytes are the Linux build\'s');
    assert.deepStrictEqual(await cellColour(p.page, 3), COLOURS.short);
    assert.deepStrictEqual(await cellColour(p.page, 100000), COLOURS.whole);
    onlyLocal(p.requests);
    await closePage(p);
    removeDir(dir);
  });

  await t.test('takes a dropped folder', async () => {
    const p = await openPage(browser, pageUrl());
    const box = await (await p.page.$('#drop')).boundingBox();
    const data = { items: [], files: [EXAMPLES], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop'])
      await p.cdp.send('Input.dispatchDragEvent', { type, x: box.x + 10, y: box.y + 10, data });
    await p.page.waitForFunction(() => document.getElementById('chosen').textContent !== 'No folder chosen.');
    assert.match(await packAndWait(p.page), /^Packed: 5 records/);
    const linux = linuxLandscape(EXAMPLES, fs.readFileSync(path.join(EXAMPLES, 'names.txt')));
    assert.ok((await download(p)).equals(linux.bytes));
    onlyLocal(p.requests);
    await closePage(p);
  });

  await t.test('works from a server, and writes into a folder it may write to', async (st) => {
    const server = http.createServer((req, res) => {
      const file = path.join(WEB, path.basename(new URL(req.url, 'http://x').pathname) || 'index.html');
      fs.readFile(file, (err, bytes) => {
        res.writeHead(err ? 404 : 200);
        res.end(err ? '' : bytes);
      });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    // A server left open would keep the test's process alive.
    st.after(() => server.close());
    const origin = `http://127.0.0.1:${server.address().port}/`;
    const p = await openPage(browser, origin + 'index.html');
    // The folder picker's place is taken by the origin's own private
    // folder, which a test can fill and read, and which the page may write.
    await p.page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      const put = async (name, fill, size) => {
        const w = await (await root.getFileHandle(name, { create: true })).createWritable();
        await w.write(new Uint8Array(size).fill(fill));
        await w.close();
      };
      await put('a.spr', 7, 400);
      await put('b.spr', 8, 100);
      await put('s0', 9, 400);
      window.showDirectoryPicker = async () => root;
    });
    await p.page.click('#pick-folder');
    await p.page.waitForFunction(() => document.getElementById('chosen').textContent === '3 files chosen.');
    await p.page.type('#names-text', 'A.SPR b.spr s0');
    assert.match(await packAndWait(p.page), /^Packed: 3 records/);
    await p.page.click('#write-back');
    await p.page.waitForFunction(() => document.getElementById('written').textContent !== '');
    assert.strictEqual(await p.page.$eval('#written', (e) => e.textContent),
                       'Written: D/DISK/VELDOR/landscp1.dat in the chosen folder, 1,200 bytes.');
    const written = await p.page.evaluate(async () => {
      let d = await navigator.storage.getDirectory();
      for (const name of ['D', 'DISK', 'VELDOR'])
        d = await d.getDirectoryHandle(name);
      const file = await (await d.getFileHandle('landscp1.dat')).getFile();
      return Array.from(new Uint8Array(await file.arrayBuffer()));
    });
    const want = [...Array(400).fill(7), ...Array(100).fill(8), ...Array(300).fill(7), ...Array(400).fill(9)];
    assert.deepStrictEqual(written, want);
    // A file changed since it was chosen is read again through its handle.
    await p.page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      const w = await (await root.getFileHandle('a.spr')).createWritable();
      await w.write(new Uint8Array(400).fill(5));
      await w.close();
    });
    assert.match(await packAndWait(p.page), /^Packed: 3 records/);
    const again = await download(p);
    assert.deepStrictEqual(Array.from(again), [...Array(400).fill(5), ...Array(100).fill(8),
                                               ...Array(300).fill(5), ...Array(400).fill(9)]);
    onlyLocal(p.requests, origin);
    assert.deepStrictEqual(p.consoleErrors, []);
    await closePage(p);
  });

  await t.test('reads on a narrow screen, and goes in order by keyboard', async () => {
    const p = await openPage(browser, pageUrl(), 360);
    await chooseFolder(p.page, EXAMPLES);
    await packAndWait(p.page);
    const widths = await p.page.evaluate(() => [document.documentElement.scrollWidth,
                                                document.documentElement.clientWidth]);
    assert.ok(widths[0] <= widths[1], `the page is ${widths[0]} wide in ${widths[1]}`);
    await p.page.focus('#folder');
    const order = ['folder'];
    for (let i = 0; i < 7; i++) {
      await p.page.keyboard.press('Tab');
      order.push(await p.page.evaluate(() => document.activeElement.id));
    }
    assert.deepStrictEqual(order, ['folder', 'pick-folder', 'make-folders', 'names-file',
                                   'names-text', 'pack', 'download', 'picture']);
    // Each input has its label.
    const unlabelled = await p.page.$$eval('input, textarea', (all) =>
      all.filter((e) => !e.labels || !e.labels.length).map((e) => e.id));
    assert.deepStrictEqual(unlabelled, []);
    await closePage(p);
  });

  await t.test('packs the names of the folder chosen last, never those of one before', async () => {
    const first = tempDir(), second = tempDir(), third = tempDir();
    put(first, 'names.txt', 'a.spr b0\n');
    put(first, 'a.spr', sprite(1, 400));
    put(second, 'a.spr', sprite(2, 400));
    put(third, 'NAMES.TXT', 'c.spr a.spr c0\n');
    put(third, 'a.spr', sprite(3, 400));
    put(third, 'c.spr', sprite(4, 400));
    put(third, 'c0', sprite(5, 400));
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, first);
    assert.match(await p.page.$eval('#names-chosen', (e) => e.textContent), /^Names: names\.txt from the chosen folder/);
    // A folder without a names list leaves the page without names.
    await (await p.page.$('#folder')).uploadFile(second);
    await p.page.waitForFunction(() => /^No names yet/.test(document.getElementById('names-chosen').textContent));
    await p.page.click('#pack');
    assert.strictEqual(await p.page.$eval('#outcome', (e) => e.textContent),
                       'Give the names first: choose a names file, or type them.');
    assert.strictEqual(await p.page.$eval('#save', (e) => e.hidden), true);
    await (await p.page.$('#folder')).uploadFile(third);
    await p.page.waitForFunction(() => /NAMES\.TXT from the chosen folder/.test(document.getElementById('names-chosen').textContent));
    const said = await packAndWait(p.page);
    assert.match(said, /^Packed: 3 records .*Names: NAMES\.TXT from the chosen folder\.$/);
    assert.ok((await download(p)).equals(linuxLandscape(third, 'c.spr a.spr c0\n').bytes));
    await closePage(p);
    [first, second, third].forEach(removeDir);
  });

  await t.test('packs the typed names once they are typed, and says whose names it packed', async () => {
    const dir = tempDir();
    put(dir, 'names.txt', 'a.spr b.spr s0\n');
    put(dir, 'a.spr', sprite(1, 400));
    put(dir, 'b.spr', sprite(2, 400));
    put(dir, 's0', sprite(3, 400));
    put(dir, 'a0', sprite(4, 300));
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, dir);
    await p.page.type('#names-text', 'b.spr missing.spr s0');
    assert.strictEqual(await p.page.$eval('#names-chosen', (e) => e.textContent), 'Names: the typed names.');
    const said = await packAndWait(p.page);
    assert.match(said, /^Something went wrong \(exit status 255\): cannot open sprite file missing\.spr: file not found\. .* Names: the typed names\.$/);
    assert.ok((await download(p)).equals(linuxLandscape(dir, 'b.spr missing.spr s0').bytes));
    // A names file chosen after the typing is then the source, and the
    // typed names wait their turn, with a word on how to take them.
    const file = path.join(dir, 'other.txt');
    fs.writeFileSync(file, 'a.spr a0\n');
    await (await p.page.$('#names-file')).uploadFile(file);
    await p.page.waitForFunction(() => /^Names: other\.txt/.test(document.getElementById('names-chosen').textContent));
    assert.match(await packAndWait(p.page), /^Packed: 2 records .* Names: other\.txt\.$/);
    await p.page.type('#names-text', ' ');
    assert.strictEqual(await p.page.$eval('#names-chosen', (e) => e.textContent), 'Names: the typed names.');
    assert.strictEqual(await p.page.$eval('#use-file', (e) => !e.hidden && e.textContent),
                       'Use other.txt instead of the typed names');
    await p.page.click('#use-file');
    assert.match(await packAndWait(p.page), /^Packed: 2 records .* Names: other\.txt\.$/);
    await closePage(p);
    removeDir(dir);
  });

  await t.test('asks for a folder and names before it packs', async () => {
    const p = await openPage(browser, pageUrl());
    await p.page.click('#pack');
    assert.strictEqual(await p.page.$eval('#outcome', (e) => e.textContent),
                       'Choose the sprite folder first, and then the names.');
    await p.page.type('#names-text', 'a.spr s0');
    await p.page.click('#pack');
    assert.strictEqual(await p.page.$eval('#outcome', (e) => e.textContent),
                       'Choose the sprite folder first: the names are looked for in it.');
    assert.strictEqual(await p.page.$eval('#save', (e) => e.hidden), true);
    assert.strictEqual(await p.page.$eval('#progress-box', (e) => e.hidden), true);
    await closePage(p);
  });

  await t.test('says that a file changed after the folder was chosen, and how to pack it', async () => {
    const dir = tempDir();
    put(dir, 'a.spr', sprite(1, 400));
    put(dir, 'b.spr', sprite(2, 400));
    put(dir, 's0', sprite(3, 400));
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, dir);
    put(dir, 'b.spr', sprite(4, 400));
    await p.page.type('#names-text', 'a.spr b.spr s0');
    const said = await packAndWait(p.page);
    assert.match(said, /^Something went wrong \(exit status 255\): cannot read sprite file b\.spr: the file changed after the folder was chosen\. /);
    assert.match(said, /Some sprite files changed after the folder was chosen: choose the folder again to pack them as they are now\.$/);
    const bytes = await download(p);
    assert.ok(bytes.equals(Buffer.concat([sprite(1, 400), sprite(1, 400), sprite(3, 400)])));
    await chooseFolder(p.page, dir);
    assert.match(await packAndWait(p.page), /^Packed: 3 records/);
    await closePage(p);
    removeDir(dir);
  });

  await t.test('packs the records of exactly 400 bytes as whole sprite files', async () => {
    const dir = tempDir();
    put(dir, 'a.spr', sprite(1, 399));
    put(dir, 'b.spr', sprite(2, 400));
    put(dir, 'c.spr', sprite(3, 401));
    put(dir, 'd0', sprite(4, 1));
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, dir);
    await p.page.type('#names-text', 'a.spr b.spr c.spr d0');
    assert.match(await packAndWait(p.page), /^Packed: 4 records/);
    const kinds = ['short', 'whole', 'whole', 'short'];
    for (let k = 0; k < kinds.length; k++)
      assert.deepStrictEqual(await cellColour(p.page, k), COLOURS[kinds[k]], `cell ${k + 1}`);
    assert.strictEqual(await cellWords(p.page, 0),
                       'Record 1 of 4: a.spr, a short sprite file: 399 bytes, the rest from zeros.');
    assert.strictEqual(await cellWords(p.page, 1), 'Record 2 of 4: b.spr, a whole sprite file.');
    assert.strictEqual(await cellWords(p.page, 2), 'Record 3 of 4: c.spr, a whole sprite file.');
    await closePage(p);
    removeDir(dir);
  });

  await t.test('reads a names list of 2 GiB and more, as the Linux build does', async () => {
    const dir = tempDir();
    put(dir, 'a.spr', sprite(1, 400));
    put(dir, 'b.spr', sprite(2, 400));
    put(dir, 's0', sprite(3, 400));
    // Zero bytes separate names, and a sparse file takes no room.
    const list = path.join(dir, 'names.lst');
    const end = Buffer.from(' b.spr s0');
    const fd = fs.openSync(list, 'w');
    fs.writeSync(fd, Buffer.from('a.spr '), 0, 6, 0);
    fs.writeSync(fd, end, 0, end.length, 2 ** 31 + 1 - end.length);
    fs.closeSync(fd);
    assert.strictEqual(fs.statSync(list).size, 2 ** 31 + 1);
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, dir);
    await (await p.page.$('#names-file')).uploadFile(list);
    await p.page.waitForFunction(() => /^Names: names\.lst \(2,147,483,649 bytes\)/.test(document.getElementById('names-chosen').textContent));
    assert.match(await packAndWait(p.page), /^Packed: 3 records .* Names: names\.lst\.$/);
    const work = tempDir();
    for (const name of ['a.spr', 'b.spr', 's0'])
      fs.copyFileSync(path.join(dir, name), path.join(work, name));
    fs.mkdirSync(path.join(work, 'D', 'DISK', 'VELDOR'), { recursive: true });
    const input = fs.openSync(list, 'r');
    const r = spawnSync(BIN, [], { cwd: work, stdio: [input, 'ignore', 'pipe'] });
    fs.closeSync(input);
    assert.strictEqual(r.status, 0, r.stderr.toString());
    assert.ok((await download(p)).equals(fs.readFileSync(path.join(work, 'D', 'DISK', 'VELDOR', 'landscp1.dat'))));
    await closePage(p);
    removeDir(dir);
    removeDir(work);
  });

  await t.test('stops when asked, and keeps and offers the whole records packed so far', async () => {
    const dir = tempDir();
    const files = ['a.spr', 'b.spr', 'c.spr'];
    files.forEach((name, i) => put(dir, name, sprite(i, 150 + 200 * i)));
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, dir);
    // Many more names than the run can pack before the Stop.
    await chooseNamesBlob(p.page, 'long.txt', repeatedNames, { names: ['A.SPR', 'b.spr', 'C.spr'], count: 1000000 });
    await p.page.click('#pack');
    const before = await namesDone(p.page, 20000);
    await p.page.click('#stop');
    const said = await outcome(p.page);
    const m = /^Stopped after ([0-9,]+) names: D:\\DISK\\VELDOR\\landscp1\.dat holds their \1 whole records \(exit status 255\)\. Names: long\.txt\.$/.exec(said);
    assert.ok(m, said);
    const done = Number(m[1].replace(/,/g, ''));
    assert.ok(done >= before && done < 3000000, `${done} names done, ${before} when the Stop was clicked`);
    const lines = await p.page.$$eval('#diagnostics li', (li) => li.map((l) => l.textContent));
    assert.deepStrictEqual(lines, ['spritepack: interrupted']);
    const bytes = await download(p);
    let names = '';
    for (let i = 0; i < done; i++)
      names += ['A.SPR', 'b.spr', 'C.spr'][i % 3] + '\n';
    const linux = linuxLandscape(dir, names);
    assert.strictEqual(bytes.length, done * RECORD);
    assert.ok(bytes.equals(linux.bytes), 'the records kept are the Linux build\'s for the names done');
    await closePage(p);
    removeDir(dir);
  });

  await t.test('packs, and stops, where WebAssembly cannot wait for a promise', async () => {
    const dir = tempDir();
    const files = ['a.spr', 'b.spr', 'c.spr'];
    files.forEach((name, i) => put(dir, name, sprite(i, 150 + 200 * i)));
    // As in a browser without the promise integration: the page then hands
    // the worker the files to read itself.
    const p = await openPage(browser, 'about:blank');
    await p.page.evaluateOnNewDocument(() => delete WebAssembly.Suspending);
    await p.page.goto(pageUrl());
    assert.strictEqual(await p.page.evaluate(() => SUSPENDING), false);
    await chooseFolder(p.page, EXAMPLES);
    assert.match(await packAndWait(p.page), /^Packed: 5 records/);
    const linux = linuxLandscape(EXAMPLES, fs.readFileSync(path.join(EXAMPLES, 'names.txt')));
    assert.ok((await download(p)).equals(linux.bytes));
    await chooseFolder(p.page, dir);
    await chooseNamesBlob(p.page, 'long.txt', repeatedNames, { names: ['A.SPR', 'b.spr', 'C.spr'], count: 3000000 });
    await p.page.click('#pack');
    await namesDone(p.page, 20000);
    await p.page.click('#stop');
    const said = await outcome(p.page);
    const m = /^Stopped after ([0-9,]+) names: D:\\DISK\\VELDOR\\landscp1\.dat holds their \1 whole records \(exit status 255\)\./.exec(said);
    assert.ok(m, said);
    const done = Number(m[1].replace(/,/g, ''));
    // What had left the worker when it was ended: at least its first chunk.
    assert.ok(done >= 2621, `${done} names done`);
    let names = '';
    for (let i = 0; i < done; i++)
      names += ['A.SPR', 'b.spr', 'C.spr'][i % 3] + '\n';
    assert.ok((await download(p)).equals(linuxLandscape(dir, names).bytes));
    await closePage(p);
    removeDir(dir);
  });

  await t.test('holds no more memory for a longer names list', async () => {
    const dir = tempDir();
    put(dir, 'a.spr', sprite(1, 400));
    put(dir, 'b.spr', sprite(2, 200));
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, dir);
    // 1 GiB of names: 180 million of them, far more than are packed here.
    await chooseNamesBlob(p.page, 'huge.txt', repeatedNames,
                          { names: ['B.SPR', 'a.spr', 'a.spr'], count: 59580000 });
    assert.match(await p.page.$eval('#names-chosen', (e) => e.textContent), /\(1,07[0-9,]+ bytes\)/);
    await p.page.click('#pack');
    // Well past the records that the picture shows one by one.
    await namesDone(p.page, 400000);
    const heap = await heapOf(p.page), resident = pagesResident(browser);
    await namesDone(p.page, 2000000);
    const heapLater = await heapOf(p.page), residentLater = pagesResident(browser);
    await p.page.click('#stop');
    assert.match(await outcome(p.page), /^Stopped after [0-9,]+ names/);
    const mib = (n) => (n / 1048576).toFixed(1);
    // 1.6 million more records: 640 MB more of the landscape file, which
    // the page hands on, and 18 MB for their kinds and names, were they kept.
    assert.ok(heapLater - heap < 12 * 1048576 && heapLater < 48 * 1048576,
              `the page's heap grew from ${mib(heap)} to ${mib(heapLater)} MiB`);
    if (process.env.SPRITEPACK_WEB_SIZES)
      console.log(`heap ${mib(heap)} -> ${mib(heapLater)} MiB, pages ${mib(resident)} -> ${mib(residentLater)} MiB`);
    assert.ok(residentLater - resident < 48 * 1048576,
              `the page's processes grew from ${mib(resident)} to ${mib(residentLater)} MiB`);
    await closePage(p);
    removeDir(dir);
  });

  await t.test('counts, groups and saves all the diagnostics, past those it lists', async () => {
    const dir = tempDir();
    put(dir, 'a.spr', sprite(1, 400));
    const words = [];
    for (let i = 0; i < 1500; i++)
      words.push(`miss${i}.spr`);
    for (let i = 0; i < 300; i++)
      words.push(i % 2 ? 'nul' : 'CON.spr');
    words.push('a.spr', 'x0');
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, dir);
    put(dir, 'names.lst', words.join('\n'));
    await (await p.page.$('#names-file')).uploadFile(path.join(dir, 'names.lst'));
    await p.page.waitForFunction(() => /^Names: names\.lst/.test(document.getElementById('names-chosen').textContent));
    assert.match(await packAndWait(p.page), /^Something went wrong \(exit status 255\): cannot open sprite file miss0\.spr: file not found\. 1,801 diagnostics below/);
    assert.strictEqual(await p.page.$eval('#diagnostics-count', (e) => e.textContent),
                       '1,801 diagnostics in all; the first 1,000 are listed below.');
    assert.strictEqual(await p.page.$$eval('#diagnostics li', (li) => li.length), 1000);
    assert.deepStrictEqual(await p.page.$$eval('#diagnostic-kinds li', (li) => li.map((l) => l.textContent)), [
      '1,501 \u00d7 spritepack: cannot open sprite file NAME: file not found',
      '300 \u00d7 spritepack: cannot open sprite file NAME: is a device',
    ]);
    // The file holds every line, in order.
    const file = await download(p, '#diagnostics-file');
    const want = words.slice(0, 1800).map((w) => `spritepack: cannot open sprite file ${w}: ` +
                                           (w.startsWith('miss') ? 'file not found' : 'is a device'));
    want.push('spritepack: cannot open sprite file x0: file not found');
    assert.deepStrictEqual(file.toString().split('\n'), [...want, '']);
    await closePage(p);
    removeDir(dir);
  });

  await t.test('shows the controls of text direction and bytes that are not UTF-8 as \\xHH', async () => {
    const dir = tempDir();
    put(dir, 'a.spr', sprite(1, 400));
    put(dir, 'r\u202Egnp.spr', sprite(2, 400));
    const list = path.join(dir, 'n\u2067ames.txt');
    fs.writeFileSync(list, Buffer.concat([Buffer.from('a.spr r\u202Egnp.spr b\u200F\u2066c.spr x'),
                                          Buffer.from([0xff, 0xc3]), Buffer.from('y.spr z0\n')]));
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, dir);
    await (await p.page.$('#names-file')).uploadFile(list);
    await p.page.waitForFunction(() => /^Names: n/.test(document.getElementById('names-chosen').textContent));
    assert.match(await p.page.$eval('#names-chosen', (e) => e.textContent), /^Names: n\\xe2\\x81\\xa7ames\.txt /);
    await packAndWait(p.page);
    const lines = await p.page.$$eval('#diagnostics li', (li) => li.map((l) => l.textContent));
    assert.deepStrictEqual(lines, [
      'spritepack: cannot open sprite file b\\xe2\\x80\\x8f\\xe2\\x81\\xa6c.spr: file not found',
      'spritepack: cannot open sprite file x\\xff\\xc3y.spr: file not found',
      'spritepack: cannot open sprite file z0: file not found',
    ]);
    assert.strictEqual(await cellWords(p.page, 1), 'Record 2 of 5: r\\xe2\\x80\\xaegnp.spr, a whole sprite file.');
    const text = await p.page.evaluate(() => document.body.innerText);
    assert.ok(!/[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069\ufffd]/.test(text), 'the page shows no raw control of direction');
    await closePage(p);
    removeDir(dir);
  });

  await t.test('keeps the focus on Pack, or on the outcome, and says each record once', async () => {
    const dir = tempDir();
    put(dir, 'a.spr', sprite(1, 400));
    const p = await openPage(browser, pageUrl());
    await chooseFolder(p.page, dir);
    await chooseNamesBlob(p.page, 'long.txt', repeatedNames, { names: ['a.spr'], count: 3000000 });
    await p.page.focus('#pack');
    await p.page.keyboard.press('Enter');
    await namesDone(p.page, 1000);
    assert.strictEqual(await p.page.evaluate(() => document.activeElement.id), 'pack');
    // Pack while a run is under way starts nothing more.
    await p.page.keyboard.press('Enter');
    await p.page.keyboard.press('Tab');
    assert.strictEqual(await p.page.evaluate(() => document.activeElement.id), 'stop');
    await p.page.keyboard.press('Enter');
    assert.match(await outcome(p.page), /^Stopped after/);
    assert.strictEqual(await p.page.evaluate(() => document.activeElement.id), 'outcome');
    // A run that ends by itself leaves the focus on Pack.
    await p.page.$eval('#names-text', (e) => (e.value = ''));
    await p.page.type('#names-text', 'a.spr a0');
    await p.page.focus('#pack');
    await p.page.keyboard.press('Enter');
    await outcome(p.page);
    assert.strictEqual(await p.page.evaluate(() => document.activeElement.id), 'pack');
    const sentence = await cellWords(p.page, 1);
    assert.strictEqual(sentence, 'Record 2 of 2: a0, a repeat of the previous record; file not found.');
    const said = [];
    const look = (node) => {
      if (node.name && node.name.includes(sentence))
        said.push(node.role);
      (node.children || []).forEach(look);
    };
    look(await p.page.accessibility.snapshot());
    assert.deepStrictEqual(said, ['StaticText'], 'the sentence is in the accessibility tree once');
    await closePage(p);
    removeDir(dir);
  });

  await t.test('draws every kind of cell at 3:1 or more against what it meets, by shape too', async () => {
    const p = await openPage(browser, pageUrl());
    const found = await p.page.evaluate(() => {
      const lum = ([r, g, b]) => {
        const f = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
        return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
      };
      const ratio = (a, b) => {
        const [x, y] = [lum(a), lum(b)].sort((m, n) => m - n);
        return (y + 0.05) / (x + 0.05);
      };
      const rgb = (text) => text.match(/\d+/g).slice(0, 3).map(Number);
      const out = { sizes: [], legend: [] };
      const background = rgb(getComputedStyle(document.body).backgroundColor);
      out.background = background;
      out.colours = PICTURE_COLOURS.map((c) => ratio(c, background));
      // The legend's swatches, in the colours of the picture.
      document.getElementById('result').hidden = false;
      document.getElementById('main').hidden = false;
      for (const kind of ['whole', 'short', 'repeat']) {
        const st = getComputedStyle(document.querySelector(`.swatch.${kind}`));
        const colour = kind === 'repeat' ? st.borderTopColor
          : kind === 'short' ? st.backgroundImage : st.backgroundColor;
        out.legend.push(ratio(rgb(colour), background));
      }
      const canvas = document.getElementById('picture');
      for (const count of [3, 600, 6000, 60000]) {
        // Every kind next to every other, and to itself.
        const kind = new Uint8Array(count);
        for (let k = 0; k < count; k++)
          kind[k] = [0, 1, 2, 0, 2, 1, 1, 0, 0, 2, 2][k % 11];
        const layout = drawPicture(canvas, { kind }, count);
        const { width, height } = canvas;
        const px = canvas.getContext('2d').getImageData(0, 0, width, height).data;
        const at = (x, y) => Array.from(px.subarray(4 * (y * width + x), 4 * (y * width + x) + 3));
        const same = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
        let worst = Infinity, strange = 0;
        for (let y = 0; y < Math.min(height, 60); y++) {
          for (let x = 0; x < width; x++) {
            const here = at(x, y);
            if (!same(here, background) && !PICTURE_COLOURS.some((c) => same(c, here)))
              strange++;
            for (const [dx, dy] of [[1, 0], [0, 1]]) {
              if (x + dx >= width || y + dy >= height)
                continue;
              const there = at(x + dx, y + dy);
              if (!same(here, there))
                worst = Math.min(worst, ratio(here, there));
            }
          }
        }
        // Each kind's shape, as the pixels its cell takes.
        const shapes = [0, 1, 2].map((k) => {
          const c = layout.cell, x0 = k * c;
          let mask = '';
          for (let y = 0; y < c; y++)
            for (let x = 0; x < c; x++)
              mask += same(at(x0 + x, y), background) ? '.' : '#';
          return mask;
        });
        out.sizes.push({ cell: layout.cell, worst, strange, shapes });
      }
      return out;
    });
    assert.deepStrictEqual(found.background, [255, 255, 255]);
    for (const r of [...found.colours, ...found.legend])
      assert.ok(r >= 3, `a kind at ${r.toFixed(2)}:1 against the background`);
    assert.deepStrictEqual(found.sizes.map((s) => s.cell), [16, 8, 4, 3]);
    for (const s of found.sizes) {
      assert.strictEqual(s.strange, 0, `cells of ${s.cell}: pixels of no kind`);
      assert.ok(s.worst >= 3, `cells of ${s.cell}: two colours that meet at ${s.worst.toFixed(2)}:1`);
      assert.strictEqual(new Set(s.shapes).size, 3, `cells of ${s.cell}: two kinds of one shape`);
    }
    await closePage(p);
  });

  await t.test('says, opened from the sources, that it must be built first; built, it loads cleanly', async () => {
    const p = await openPage(browser, 'file://' + path.join(__dirname, '..', '..', 'web', 'index.html'));
    assert.strictEqual(await p.page.$eval('#unbuilt', (e) => !e.hidden && e.offsetHeight > 0), true);
    assert.match(await p.page.$eval('#unbuilt', (e) => e.textContent), /Build it first .* open build\/web\/index\.html/s);
    assert.strictEqual(await p.page.$eval('#main', (e) => e.hidden), true);
    assert.deepStrictEqual(p.errors, []);
    await closePage(p);
    const built = await openPage(browser, pageUrl());
    await built.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    assert.strictEqual(await built.page.$eval('#unbuilt', (e) => e.hidden), true);
    assert.deepStrictEqual(built.consoleErrors, []);
    assert.deepStrictEqual(built.errors, []);
    const text = await built.page.evaluate(() => document.body.innerText);
    assert.ok(!/Linux|standard input/.test(text), 'the page speaks of Linux or standard input');
    await closePage(built);
  });
});

test('leaves nothing in the temporary folder', { skip: skipped || false }, () => {
  const left = fs.readdirSync(SCRATCH);
  removeDir(SCRATCH);
  assert.deepStrictEqual(left, []);
});
