// The web catalogue of plovik-server in a real browser: Debian's chromium driven by
// puppeteer-core, against a plovik-server on a free loopback port with a fresh data folder.
//   node catalogue_test.mjs SERVER_BINARY SEED_DIR [SCREENSHOT_DIR]
// Exits 0 when every check passes, 1 on a failure, 77 (a skip for CTest) when chromium or
// puppeteer-core is not installed, unless PLOVIK_REQUIRE_SERVICES=1 asks for them.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const [serverBinary, seedDir, shotsArg] = process.argv.slice(2);
const chromium = process.env.PLOVIK_CHROMIUM || '/usr/bin/chromium';
const required = process.env.PLOVIK_REQUIRE_SERVICES === '1';

function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(required ? 1 : 77);
}

let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  skip('puppeteer-core is not installed (scripts/setup runs npm ci in tests/web)');
}
if (!fs.existsSync(chromium)) skip(`no browser at ${chromium} (Debian's chromium package)`);
if (!serverBinary || !seedDir) {
  console.error('usage: node catalogue_test.mjs SERVER_BINARY SEED_DIR [SCREENSHOT_DIR]');
  process.exit(2);
}

const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'plovik-web-'));
const shots = shotsArg || path.join(dataDir, 'screenshots');
fs.mkdirSync(shots, { recursive: true });
const server = spawn(serverBinary, ['--listen', '127.0.0.1:0', '--data', path.join(dataDir, 'data'),
  '--dev-issuer', '--seed', seedDir], { stdio: ['ignore', 'pipe', 'pipe'] });
let serverLog = '';
server.stderr.on('data', (chunk) => { if (serverLog.length < 1 << 20) serverLog += chunk; });
let browser;
const cleanUp = async () => {
  if (browser) await browser.close().catch(() => {});
  server.kill('SIGTERM');
  fs.rmSync(dataDir, { recursive: true, force: true, maxRetries: 3 });
};

const checks = [];
const check = (name, fn) => checks.push({ name, fn });

try {
  const base = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('plovik-server did not start in 20 s')), 20000);
    readline.createInterface({ input: server.stdout }).once('line', (line) => {
      clearTimeout(timer);
      const m = /^listening on (\S+)$/.exec(line);
      m ? resolve(`http://${m[1]}`) : reject(new Error(`unexpected first line: ${line}`));
    });
    server.once('exit', (code) => reject(new Error(`plovik-server exited with ${code}`)));
  });
  const post = (route, fields, token) => fetch(base + route, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: new URLSearchParams(fields).toString(),
  });
  const email = 'maker@example.org';
  const tokenReply = await post('/dev/token', { email, name: 'Mara Maker' });
  assert.equal(tokenReply.status, 200);
  const token = (await tokenReply.json()).idToken;
  const hostile = '<img src=x onerror=alert(1)>';
  // Published oldest first: the hostile name, then Game 01 .. Game 60 (the newest).
  const names = [hostile, ...Array.from({ length: 60 }, (_, i) => `Game ${String(i + 1).padStart(2, '0')}`)];
  for (const gamename of names) {
    const r = await post('/api/addgame', { username: email, gamename }, token);
    assert.equal(r.status, 200, `publishing ${gamename}`);
  }
  await post('/api/addscore', { username: 'Game 60' });
  await post('/api/addscore', { username: 'Game 60' });

  browser = await puppeteer.launch({ executablePath: chromium, headless: true,
    args: ['--no-sandbox', '--no-first-run', '--disable-gpu', '--disable-dev-shm-usage'] });
  const page = await browser.newPage();
  const dialogs = [];
  page.on('dialog', async (d) => { dialogs.push(d.message()); await d.dismiss(); });
  const replies = [];
  page.on('response', (r) => { if (r.url().startsWith(base)) replies.push(r); });
  const html = [];
  const visit = async (url) => {
    const reply = await page.goto(url, { waitUntil: 'load' });
    html.push(await page.content());
    return reply;
  };
  const tileNames = () => page.$$eval('.tile .name', (els) => els.map((e) => e.textContent));
  const newest = (from, count) => Array.from({ length: count }, (_, i) => `Game ${String(from - i).padStart(2, '0')}`);

  check('the front page lists the newest games in order and pages through 60', async () => {
    await page.setViewport({ width: 1280, height: 800 });
    await visit(base + '/');
    assert.deepEqual(await tileNames(), newest(60, 24));
    assert.equal(await page.$('a[rel=prev]'), null, 'no Newer link on the newest page');
    await Promise.all([page.waitForNavigation(), page.click('a[rel=next]')]);
    html.push(await page.content());
    assert.deepEqual(await tileNames(), newest(36, 24));
    await Promise.all([page.waitForNavigation(), page.click('a[rel=next]')]);
    html.push(await page.content());
    const last = await tileNames();
    assert.deepEqual(last.slice(0, 12), newest(12, 12));
    assert.equal(last[12], hostile, 'the hostile name shows as text');
    await Promise.all([page.waitForNavigation(), page.click('a[rel=prev]')]);
    assert.deepEqual(await tileNames(), newest(36, 24));
  });

  check('a game page shows its numbers and the author by display name', async () => {
    await visit(`${base}/games/${encodeURIComponent('Game 60')}`);
    assert.equal(await page.$eval('h1', (e) => e.textContent), 'Game 60');
    assert.equal(await page.$eval('.author', (e) => e.textContent), 'by Mara Maker');
    const numbers = await page.$eval('.numbers', (e) => e.textContent);
    assert.match(numbers, /2 plays/);
    assert.match(numbers, /0 likes/);
    assert.equal(await page.$eval('a.open', (e) => e.getAttribute('href')), 'plovik://game/Game%2060');
  });

  check('Like counts once per browser and the number changes in place', async () => {
    const url = `${base}/games/${encodeURIComponent('Game 60')}`;
    await visit(url);
    const before = page.url();
    await page.click('button.like');
    await page.waitForFunction(() => document.querySelector('[data-likes]').textContent === '1');
    assert.equal(page.url(), before, 'no navigation');
    assert.equal(await page.$eval('button.like', (b) => b.disabled), true);
    await visit(url);  // a new page load: the browser remembers its like
    assert.equal(await page.$eval('button.like', (b) => b.disabled), true);
    await page.click('button.like').catch(() => {});
    const counted = await (await fetch(`${base}/api/checklikespergame?gamename=${encodeURIComponent('Game 60')}`)).json();
    assert.equal(counted.likes, '1');
  });

  check('a hostile name is text on its page and no dialog opens', async () => {
    await visit(`${base}/games/${encodeURIComponent(hostile)}`);
    assert.equal(await page.$eval('h1', (e) => e.textContent), hostile);
    assert.equal(await page.$$eval('main img', (imgs) => imgs.length), 1);
    assert.equal(await page.title(), `${hostile} on Plovik`);
  });

  check('an unknown game gets the 404 page', async () => {
    const reply = await visit(`${base}/games/NoSuchGame`);
    assert.equal(reply.status(), 404);
    assert.equal(await page.$eval('h1', (e) => e.textContent), 'No such game');
  });

  check('every page carries the CSP and nosniff, and no e-mail address anywhere', async () => {
    const pages = replies.filter((r) => (r.headers()['content-type'] || '').startsWith('text/html'));
    assert.ok(pages.length >= 6);
    for (const r of pages) {
      assert.match(r.headers()['content-security-policy'] || '', /script-src 'self'/, r.url());
      assert.doesNotMatch(r.headers()['content-security-policy'], /unsafe-inline/);
      assert.equal(r.headers()['x-content-type-options'], 'nosniff', r.url());
    }
    for (const text of html) {
      assert.doesNotMatch(text, /[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+\.[A-Za-z.]+/);
      assert.ok(!text.includes('example.org'));
    }
    assert.deepEqual(dialogs, []);
  });

  check('screenshots at 360 x 800 and 1280 x 800', async () => {
    for (const [width, height] of [[360, 800], [1280, 800]]) {
      await page.setViewport({ width, height });
      await visit(base + '/');
      await page.screenshot({ path: path.join(shots, `front-${width}.png`) });
      // The oldest page: the sample games with their pictures, and the hostile name.
      await Promise.all([page.waitForNavigation(), page.click('a[rel=next]')]);
      await Promise.all([page.waitForNavigation(), page.click('a[rel=next]')]);
      await page.$eval('a[href="/games/TinyVillage"]', (a) => a.scrollIntoView({ block: 'center' }));
      await page.waitForFunction(() => [...document.querySelectorAll('img')].filter((i) => i.alt === 'TinyVillage')
        .every((i) => i.complete && i.naturalWidth > 0));
      await page.screenshot({ path: path.join(shots, `oldest-${width}.png`) });
      await visit(`${base}/games/TinyVillage`);
      await page.screenshot({ path: path.join(shots, `game-${width}.png`) });
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
      assert.equal(overflow, false, `no sideways scrolling at ${width}`);
    }
  });

  let failed = 0;
  for (const { name, fn } of checks) {
    try {
      await fn();
      console.log(`ok - ${name}`);
    } catch (e) {
      failed++;
      console.log(`not ok - ${name}\n  ${String(e && e.stack || e).split('\n').join('\n  ')}`);
    }
  }
  console.log(`screenshots in ${shots}`);
  if (failed) console.log(`plovik-server's log:\n${serverLog}`);
  await cleanUp();
  process.exit(failed ? 1 : 0);
} catch (e) {
  console.error(e);
  await cleanUp();
  process.exit(1);
}
