// Drives the system's chromium against a running ksv web view:
//   node browser_check.js URL USER PASSWORD SHOTS_DIR CONTROL_DIR
// The shell side does what the page must notice (the simulator stopping) when this script
// writes a request file into CONTROL_DIR and waits for its answer file.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [url, user, password, shots, control] = process.argv.slice(2);

function fail(text) {
  throw new Error(text);
}

async function ask(name) {
  fs.writeFileSync(path.join(control, name + '.request'), '');
  const answer = path.join(control, name + '.done');
  for (let i = 0; i < 300; ++i) {
    if (fs.existsSync(answer)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  fail('the test driver did not answer ' + name);
}

async function status(method, p, cookie) {
  const headers = cookie ? { Cookie: cookie } : {};
  const reply = await fetch(url + p, { method, headers, redirect: 'manual' });
  return reply.status;
}

async function rowText(page, id) {
  return page.evaluate((rowId) => {
    const r = document.querySelector('#values tr[data-id="' + rowId + '"]');
    return r ? { value: r.querySelector('.value').textContent, stale: r.classList.contains('stale') }
      : { value: '—', stale: true };
  }, id);
}

(async () => {
  // Refused without a login, and nothing but the login takes a POST.
  const refusals = [
    ['GET', '/', 401], ['GET', '/ws', 401], ['GET', '/no-such-page', 404],
    ['POST', '/', 405], ['POST', '/ws', 405], ['POST', '/app.js', 405], ['PUT', '/login', 405],
    ['POST', '/logout', 401], ['POST', '/start', 404], ['DELETE', '/', 405],
    ['GET', '/../../etc/passwd', 404], ['GET', '/index.html', 404],
  ];
  for (const [method, p, expected] of refusals) {
    const got = await status(method, p);
    if (got !== expected) fail(method + ' ' + p + ' without a session gave ' + got + ', not ' + expected);
  }

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'talisk-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: 'new', args });
  const problems = [];
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => problems.push(e.message));
    page.on('request', (r) => {
      if (!r.url().startsWith(url) && !r.url().startsWith('data:')) problems.push('request to ' + r.url());
    });
    await page.setViewport({ width: 1280, height: 900 });

    const first = await page.goto(url + '/');
    if (first.status() !== 401) fail('the page without a login gave ' + first.status());
    await page.type('input[name=name]', user);
    await page.type('input[name=password]', 'wrong password');
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
    const wrong = await page.evaluate(() => document.querySelector('.notice').textContent);
    if (!/Неверное имя или пароль/.test(wrong)) fail('a wrong password says: ' + wrong);

    await page.type('input[name=name]', user);
    await page.type('input[name=password]', password);
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
    await page.waitForFunction(() => document.querySelector('#conn') &&
      document.querySelector('#conn').textContent === 'связь есть', { timeout: 10000 });
    const cookie = (await page.cookies()).find((c) => c.name === 'talisk_session');
    if (!cookie || !cookie.httpOnly || cookie.sameSite !== 'Strict') fail('session cookie: ' + JSON.stringify(cookie));
    const session = 'talisk_session=' + cookie.value;
    // With a session, a POST still changes nothing.
    for (const [method, p, expected] of [['POST', '/', 405], ['POST', '/ws', 405], ['POST', '/start', 404], ['GET', '/', 200]]) {
      const got = await status(method, p, session);
      if (got !== expected) fail(method + ' ' + p + ' with a session gave ' + got + ', not ' + expected);
    }

    // The scheme: zone 0 and the display zones that hold anything, drawn.
    const zones = await page.evaluate(() => [...document.querySelectorAll('canvas')].map((c) => Number(c.dataset.zone)));
    if (zones[0] !== 0 || zones.length < 2) fail('zones shown: ' + zones);
    await page.waitForFunction(() => {
      const c = document.querySelector('canvas[data-zone="0"]');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let ink = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] !== 255 || d[i + 1] !== 255 || d[i + 2] !== 255) ++ink;
      return ink > 1000;
    }, { timeout: 5000 });
    await page.screenshot({ path: path.join(shots, 'scheme.png'), fullPage: true });

    // The boiler's temperature, reference 1 on device 2, changes as the simulator's sine goes.
    await page.waitForSelector('#values tr[data-id="r1"]');
    const seen = new Set();
    for (let i = 0; i < 60 && seen.size < 3; ++i) {
      const r = await rowText(page, 'r1');
      if (!r.stale && r.value !== '—') seen.add(r.value);
      await new Promise((res) => setTimeout(res, 200));
    }
    if (seen.size < 3) fail('the boiler temperature did not change: ' + [...seen]);

    // The swing past 26 °C raises the red message of the message window.
    await page.waitForFunction(() => [...document.querySelectorAll('#messages pre')]
      .some((p) => /ВЫШЛА ИЗ ДИАПАЗОНА/.test(p.textContent)), { timeout: 20000 });
    const colour = await page.evaluate(() => getComputedStyle(document.querySelector('#messages pre')).backgroundColor);
    if (!/^rgb\(/.test(colour)) fail('message colour ' + colour);
    await page.screenshot({ path: path.join(shots, 'alarm.png'), fullPage: true });

    // The same swing puts the boiler's temperature (reference 1) into the alarm list, red while
    // beyond 28 °C, blinking as long as it is not acknowledged; the list only shows.
    const row = await (await page.waitForFunction(() => {
      const r = document.querySelector('#alarms tr.alarm.red[data-ref="1"]');
      if (!r) return null;
      const cells = Object.fromEntries([...r.cells].map((c) => [c.dataset.label, c.textContent]));
      return { cells, active: r.classList.contains('active'), blink: getComputedStyle(r).animationName };
    }, { timeout: 20000 })).jsonValue();
    await (await page.$('#news')).screenshot({ path: path.join(shots, 'alarms.png') });
    const want = { Описание: 'Температура котла', Границы: 'от 14 до 26 (предупреждение от 12 до 28)',
      Класс: 'вне диапазона' };
    for (const [column, text] of Object.entries(want)) {
      if (row.cells[column] !== text) fail('alarm row ' + column + ': ' + row.cells[column]);
    }
    if (!/^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$/.test(row.cells['Время'])) fail('alarm raised at ' + row.cells['Время']);
    if (!/^-?\d/.test(row.cells['Значение'])) fail('alarm value ' + row.cells['Значение']);
    if (row.active && (row.blink === 'none' || row.cells['Состояние'] !== 'не квитирована')) {
      fail('an alarm not acknowledged: ' + JSON.stringify(row));
    }
    if (row.cells['Квитирована'] !== '—') fail('acknowledged from nowhere: ' + row.cells['Квитирована']);
    if (!/^Не квитировано тревог: \d+$/.test(await page.evaluate(() => document.querySelector('#alarm-count').textContent))) {
      fail('the header does not count the alarms waiting');
    }
    if ((await page.$$('#alarms button, #alarms form, #alarms input, #alarms a')).length !== 0) {
      fail('the alarm list offers a control');
    }
    // On a phone the rows become cards as wide as the screen.
    await page.setViewport({ width: 390, height: 844 });
    const overflow = await page.evaluate(() => {
      const s = document.querySelector('#alarms');
      return s.scrollWidth - s.clientWidth;
    });
    await (await page.$('#alarms')).screenshot({ path: path.join(shots, 'phone.png') });
    if (overflow > 1) fail('the alarm list is ' + overflow + ' px wider than a phone');
    await page.setViewport({ width: 1280, height: 900 });

    // Project texts are text on the page, never markup.
    const injected = await page.evaluate(() => document.querySelectorAll('#values script, #messages script, #alarms script').length);
    if (injected !== 0) fail('markup from the project reached the page');

    // The simulator stops answering: the values go stale, greyed.
    await ask('stop-simulator');
    await page.waitForFunction(() => {
      const r = document.querySelector('#values tr[data-id="r1"]');
      return r && r.classList.contains('stale');
    }, { timeout: 15000 });
    const grey = await page.evaluate(() => document.querySelectorAll('.frame .item.stale').length);
    if (grey === 0) fail('no greyed value on the scheme');
    await page.screenshot({ path: path.join(shots, 'stale.png'), fullPage: true });

    // ksv goes silent (stopped, its socket open): the page says so within 5 s, and is back
    // by itself when ksv goes on.
    await ask('freeze-ksv');
    const frozenAt = Date.now();
    await page.waitForFunction(() => document.querySelector('#conn').textContent !== 'связь есть',
      { timeout: 6000 });
    if (Date.now() - frozenAt > 5000) fail('a silent server was noticed after ' + (Date.now() - frozenAt) + ' ms');
    await ask('thaw-ksv');
    await page.waitForFunction(() => document.querySelector('#conn').textContent === 'связь есть',
      { timeout: 15000 });

    // ksv restarts: the page says it lost the connection, reconnects by itself with the same
    // session, and catches up.
    await ask('stop-ksv');
    await page.waitForFunction(() => document.querySelector('#conn').textContent !== 'связь есть',
      { timeout: 2500 });
    if (!(await page.evaluate(() => document.body.classList.contains('offline')))) fail('values not greyed offline');
    await page.screenshot({ path: path.join(shots, 'offline.png'), fullPage: true });
    if ((await page.$$('#alarms tr.alarm')).length === 0) fail('the alarm list went with the connection');
    await ask('start-ksv');
    await page.waitForFunction(() => document.querySelector('#conn').textContent === 'связь есть',
      { timeout: 15000 });
    // The new run, without the simulator, has no alarms: the page takes its list anew.
    await page.waitForFunction(() => document.querySelectorAll('#alarms tr.alarm').length === 0 &&
      document.querySelector('#alarms .none') !== null, { timeout: 5000 });
    if ((await page.$('input[type=password]')) !== null) fail('a restart asked for the login again');

    // Logging out ends the session: the page itself and the feed are refused again.
    await Promise.all([page.waitForNavigation(), page.click('header form button')]);
    if ((await status('GET', '/', session)) !== 401) fail('the session lived on after logout');
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  if (problems.length) fail('page problems: ' + problems.join('; '));
  console.log('browser check passed');
})().catch((e) => {
  console.error('FAIL: ' + e.message);
  process.exit(1);
});
