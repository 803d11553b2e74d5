// The live scheme: one model, filled by the server's full state on connect and its changes
// after; the page draws from the model. Every text reaches the page through el(), as text.
'use strict';

const SILENT_MS = 4000;
const STATE_TEXT = {
  running: 'идёт опрос', paused: 'приостановлен', stopped: 'остановлен', idle: 'не запущен',
};

// The alarm list's columns: key, heading, and the cell's text of a row.
const ALARM_COLUMNS = [
  ['state', 'Состояние', (a) => a.stateText],
  ['raised', 'Время', (a) => a.raised],
  ['description', 'Описание', (a) => a.description],
  ['value', 'Значение', (a) => a.value],
  ['limits', 'Границы', (a) => a.limits],
  ['class', 'Класс', (a) => a.classText],
  ['ack', 'Квитирована', (a) => (a.ackBy ? a.ackBy + ', ' + a.ackAt : '—')],
];
const ALARM_STATES = new Set(['active', 'acknowledged', 'returned']);

const model = {
  connected: false, project: '', state: 'idle', zones: new Map(), items: new Map(),
  messages: [], alarms: [], offsetMs: 0, lastHeardMs: 0,
};

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, String(v));
  for (const c of children) e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  return e;
}

function clock(ms) {
  return ms ? new Date(ms).toLocaleTimeString('ru-RU') : '—';
}

function ageText(item) {
  if (!item.readAt) return 'не прочитано';
  const s = Math.max(0, Math.round((Date.now() + model.offsetMs - item.readAt) / 1000));
  return 'прочитано ' + clock(item.readAt) + ', ' + s + ' с назад';
}

function pngImage(png) {
  const img = new Image();
  img.src = 'data:image/png;base64,' + png;
  return img.decode().then(() => img);
}

// Tiles of one zone are drawn in the order they came.
function drawTile(zone, x, y, png) {
  zone.chain = zone.chain.then(() => pngImage(png)).then((img) => {
    zone.ctx.drawImage(img, x, y);
  }).catch(() => {});
}

function buildZones(zones) {
  const main = document.getElementById('zones');
  main.replaceChildren();
  model.zones.clear();
  for (const z of zones) {
    const canvas = el('canvas', { width: z.w, height: z.h, 'data-zone': z.zone });
    const frame = el('div', { class: 'frame' }, canvas);
    const zone = { zone: z.zone, w: z.w, h: z.h, canvas, frame, ctx: canvas.getContext('2d'),
      chain: Promise.resolve(), boxes: new Map() };
    model.zones.set(z.zone, zone);
    main.append(el('section', { class: 'zone' }, el('h2', {}, z.title), frame));
    drawTile(zone, 0, 0, z.png);
  }
}

function waitingAlarms() {
  return model.alarms.filter((a) => a.state !== 'acknowledged').length;
}

function renderHeader() {
  let lastRead = 0;
  for (const item of model.items.values()) lastRead = Math.max(lastRead, item.readAt || 0);
  const conn = el('span', { class: model.connected ? 'conn' : 'conn down', id: 'conn' },
    model.connected ? 'связь есть' : 'нет связи, переподключение…');
  const logout = el('form', { method: 'post', action: '/logout' },
    el('button', { type: 'submit' }, 'Выйти'));
  document.getElementById('header').replaceChildren(
    el('h1', {}, model.project),
    el('span', { id: 'state', 'data-state': model.state }, 'Процесс: ' + (STATE_TEXT[model.state] || model.state)),
    conn,
    el('span', { id: 'last-read' }, 'Последнее чтение: ' + clock(lastRead)),
    ...(waitingAlarms() ? [el('a', { id: 'alarm-count', href: '#alarms' },
      'Не квитировано тревог: ' + waitingAlarms())] : []),
    logout);
  document.body.classList.toggle('offline', !model.connected);
  document.title = model.project ? model.project + ' — Talisk' : 'Talisk';
}

function renderItem(item) {
  const zone = model.zones.get(item.zone);
  if (!zone) return;
  let box = zone.boxes.get(item.id);
  if (!box) {
    box = el('div', { class: 'item' });
    zone.boxes.set(item.id, box);
    zone.frame.append(box);
  }
  box.style.left = (100 * item.x / zone.w) + '%';
  box.style.top = (100 * item.y / zone.h) + '%';
  box.style.width = (100 * item.w / zone.w) + '%';
  box.style.height = (100 * item.h / zone.h) + '%';
  box.classList.toggle('stale', item.stale);
  box.title = item.label + ': ' + (item.value || '—') + ' (' + ageText(item) + ')';
  let row = document.querySelector('#values tr[data-id="' + item.id + '"]');
  if (!row) {
    row = el('tr', { 'data-id': item.id });
    document.querySelector('#values tbody').append(row);
  }
  row.classList.toggle('stale', item.stale);
  row.replaceChildren(el('td', {}, item.label), el('td', { class: 'value' }, item.value || '—'),
    el('td', { class: 'age' }, item.stale ? 'устарело: ' + ageText(item) : ageText(item)));
}

function renderValues() {
  document.getElementById('values').replaceChildren(el('table', {}, el('tbody')));
  for (const item of model.items.values()) renderItem(item);
}

function renderMessages() {
  const list = [];
  for (let i = model.messages.length - 1; i >= 0; --i) {
    const m = model.messages[i];
    const pre = el('pre', { class: 'message' }, m.text);
    if (/^#[0-9a-f]{6}$/.test(m.colour)) pre.style.backgroundColor = m.colour;
    list.push(pre);
  }
  const section = document.getElementById('messages');
  section.replaceChildren(...(list.length ? [el('h2', {}, 'Сообщения системы'), ...list] : []));
}

// In the list's own order (state, then red before yellow, then the time raised); a row not
// acknowledged blinks in its class's colour, as in the window.
function renderAlarms() {
  const waiting = waitingAlarms();
  const title = el('h2', {}, 'Тревоги' + (waiting ? ' — не квитировано: ' + waiting : ''));
  const section = document.getElementById('alarms');
  if (!model.alarms.length) {
    section.replaceChildren(title, el('p', { class: 'none' }, 'Тревог нет'));
    return;
  }
  const head = el('thead', {}, el('tr', {}, ...ALARM_COLUMNS.map(([, name]) => el('th', { scope: 'col' }, name))));
  const rows = model.alarms.map((a) => el('tr', {
    class: 'alarm ' + (a.cls === 'red' ? 'red' : 'yellow') + ' ' + (ALARM_STATES.has(a.state) ? a.state : 'active'),
    'data-ref': a.ref,
  }, ...ALARM_COLUMNS.map(([key, name, text]) => el('td', { class: key, 'data-label': name }, text(a)))));
  section.replaceChildren(title, el('table', {}, head, el('tbody', {}, ...rows)));
}

function handle(m) {
  switch (m.t) {
    case 'full':
      model.project = m.project;
      model.state = m.state;
      model.offsetMs = m.now - Date.now();
      buildZones(m.zones);
      model.items = new Map(m.items.map((i) => [i.id, i]));
      model.messages = m.messages;
      model.alarms = m.alarms;
      renderValues();
      renderMessages();
      renderAlarms();
      break;
    case 'tile': {
      const zone = model.zones.get(m.zone);
      if (zone) drawTile(zone, m.x, m.y, m.png);
      return;
    }
    case 'item':
      model.items.set(m.id, m);
      renderItem(m);
      break;
    case 'state':
      model.state = m.state;
      break;
    case 'msg':
      model.messages.push(m);
      renderMessages();
      break;
    case 'alarms':
      model.alarms = m.alarms;
      renderAlarms();
      break;
    case 'window':
      if (!m.open) { model.messages = []; renderMessages(); }
      return;
    case 'hb':
      model.offsetMs = m.now - Date.now();
      return;
    default:
      return;
  }
  renderHeader();
}

let socket = null;

function lost() {
  if (!model.connected) return;
  model.connected = false;
  renderHeader();
  for (const item of model.items.values()) renderItem(item);
}

function connect() {
  const ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
  socket = ws;
  ws.onopen = () => { model.lastHeardMs = Date.now(); };
  ws.onmessage = (e) => {
    model.lastHeardMs = Date.now();
    if (!model.connected) { model.connected = true; renderHeader(); }
    handle(JSON.parse(e.data));
  };
  ws.onclose = (e) => {
    if (socket !== ws) return;
    socket = null;
    lost();
    // Without a session the login page comes back; otherwise try again.
    if (e.code === 1008 && /сеанс|выход/.test(e.reason)) location.reload();
    else setTimeout(connect, 1000);
  };
}

setInterval(() => {
  if (socket && socket.readyState === WebSocket.OPEN) {
    socket.send('hb');
    if (Date.now() - model.lastHeardMs > SILENT_MS) {
      const ws = socket;
      socket = null;
      ws.onclose = null;
      ws.close();
      lost();
      setTimeout(connect, 500);
    }
  }
}, 500);

setInterval(() => {
  for (const item of model.items.values()) renderItem(item);
  renderHeader();
}, 5000);

renderHeader();
renderAlarms();
connect();
