// Starts the system's Chromium, headless, for the page's tests: never a
// browser of puppeteer's own, a fresh profile each time, and nothing that
// would reach for the network.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');

// The first program of these names on PATH, or null.
function onPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const full = path.join(dir, name);
      try {
        fs.accessSync(full, fs.constants.X_OK);
        return full;
      } catch (e) {
        // not here
      }
    }
  }
  return null;
}

// Why the tests cannot run here, or null.
function unable() {
  if (!onPath(['chromium', 'chromium-browser']))
    return 'chromium is not installed';
  try {
    require.resolve('puppeteer-core');
  } catch (e) {
    return 'puppeteer-core is not installed (npm ci in tests/web)';
  }
  return null;
}

// extra: more flags, and executable: a program that starts Chromium, for a
// benchmark.
async function launch(extra, executable) {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'spritepack-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`, ...(extra || [])];
  // The sandbox cannot start as root.
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: executable || onPath(['chromium', 'chromium-browser']),
      // The flags above say headless, as they stand.
      headless: false,
      args,
    });
  } catch (e) {
    // A browser that did not start leaves no profile behind either.
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

module.exports = { unable, launch };
