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
if (skipped && process.env.CI)
  throw new Error(skipped);
if (skipped)
  console.log(`skipped: ${skipped}`);

function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'spritepack-web-'));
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
  fs.rmSync(work, { recursive: true, force: true });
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
                 { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  await page.goto(url);
  return { page, requests, errors, downloads, cdp };
}

function pageUrl() {
  return 'file://' + path.join(path.resolve(WEB), 'index.html');
}

async function chooseFolder(page, dir) {
  const input = await page.$('#folder');
  await input.uploadFile(dir);
  await page.waitForFunction(() => document.getElementById('chosen').textContent !== 'No folder chosen.');
}

async function packAndWait(page) {
  await page.click('#pack');
  await page.waitForFunction(() => !document.getElementById('pack').disabled &&
                                   /exit status|could not run/.test(document.getElementById('outcome').textContent),
                             { timeout: 120000 });
  return page.$eval('#outcome', (e) => e.textContent);
}

async function download(p) {
  let timer;
  const done = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error('no download came')), 60000);
    p.cdp.on('Browser.downloadProgress', (e) => {
      if (e.state === 'completed')
        resolve();
      if (e.state === 'canceled')
        reject(new Error('the download was cancelled'));
    });
  }).finally(() => clearTimeout(timer));
  await p.page.click('#download');
  await done;
  const name = await p.page.$eval('#download', (a) => a.download);
  return fs.readFileSync(path.join(p.downloads, name));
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
    await p.page.close();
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
    await p.page.close();
    fs.rmSync(dir, { recursive: true, force: true });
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
    assert.ok(middle.length > 0, `the bar stood between its ends: ${JSON.stringify(seen.slice(0, 5))}`);
    assert.match(middle[0][2], /^[0-9,]+ names done, [0-9]+% of the names list read\.$/);
    const bytes = await download(p);
    assert.strictEqual(bytes.length, 100001 * RECORD);
    assert.ok(bytes.equals(linuxLandscape(dir, names).bytes), 'the downloaded bytes are the Linux build\'s');
    assert.deepStrictEqual(await cellColour(p.page, 3), COLOURS.short);
    assert.deepStrictEqual(await cellColour(p.page, 100000), COLOURS.whole);
    onlyLocal(p.requests);
    await p.page.close();
    fs.rmSync(dir, { recursive: true, force: true });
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
    await p.page.close();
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
    onlyLocal(p.requests, origin);
    await p.page.close();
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
    await p.page.close();
  });
});
