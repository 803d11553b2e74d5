// The web view beside ksv's window: log in and see the project the window runs, read, and its
// alarm list.
//   node window_check.js URL USER PASSWORD SHOT
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [url, user, password, shot] = process.argv.slice(2);

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'talisk-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: 'new', args });
  try {
    const page = await browser.newPage();
    await page.goto(url + '/');
    await page.type('input[name=name]', user);
    await page.type('input[name=password]', password);
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
    // The window opens its project after the server started: the pages get it at its start.
    await page.waitForFunction(() => {
      const r = document.querySelector('#values tr[data-id="r1"]');
      return r && !r.classList.contains('stale') && /\d/.test(r.querySelector('.value').textContent) &&
        document.querySelector('header h1').textContent === 'plant';
    }, { timeout: 20000 });
    // The window's alarm list reaches the pages too.
    await page.waitForSelector('#alarms tr.alarm', { timeout: 20000 });
    await page.screenshot({ path: shot, fullPage: true });
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log('window check passed');
})().catch((e) => {
  console.error('FAIL: ' + e.message);
  process.exit(1);
});
