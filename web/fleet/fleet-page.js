// The fleet dashboard: subscribes to the machines' messages over MQTT over
// WebSockets, feeds them to the shared fleet model (fleet-model.js) and draws
// one tile per machine. Every text from the broker is set with textContent,
// never as markup: anyone who may publish under the prefix writes them.
(function () {
  'use strict';

  const { FleetModel, display, displayId } = window.GleanixFleet;
  const STATES = ['running', 'interrupted', 'alarm', 'idle', 'offline'];
  const MAX_SEGMENTS = 240; // per machine; older ones merge into the first
  const REDRAW_MS = 1000;

  const params = new URLSearchParams(window.location.search);
  const config = Object.assign({ broker: '', prefix: 'gleanix', user: '', keepaliveS: 10 }, window.GleanixFleetConfig || {});
  const prefix = params.get('prefix') || config.prefix;
  const brokerUrl = params.get('broker') || config.broker ||
    `${window.location.protocol === 'https:' ? 'wss' : 'ws'}://${window.location.host}/`;
  const openedMs = Date.now();
  const model = new FleetModel(prefix);
  const history = new Map(); // machine id -> [{state, fromMs}], the page's own memory
  const tiles = new Map();   // machine id -> its tile's elements
  let client = null;
  let lastError = '';
  let drawPending = false;

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function duration(ms) {
    const s = Math.max(0, Math.floor(ms / 1000));
    const two = (n) => String(n).padStart(2, '0');
    if (s < 60) return `${s}s`;
    if (s < 3600) return `${Math.floor(s / 60)}m${two(s % 60)}s`;
    if (s < 86400) return `${Math.floor(s / 3600)}h${two(Math.floor((s % 3600) / 60))}m`;
    return `${Math.floor(s / 86400)}d${Math.floor((s % 86400) / 3600)}h`;
  }

  function clock(ms) {
    return ms > 0 ? new Date(ms).toLocaleTimeString([], { hour12: false }) : '-';
  }

  function remember(machine, now) {
    let segments = history.get(machine.id);
    if (!segments) {
      segments = [];
      history.set(machine.id, segments);
    }
    const last = segments[segments.length - 1];
    if (!last || last.state !== machine.state) segments.push({ state: machine.state, fromMs: Math.max(openedMs, now) });
    if (segments.length > MAX_SEGMENTS) segments.splice(1, 1);
  }

  function newTile(id) {
    const tile = el('section', 'tile');
    tile.dataset.machine = id;
    const parts = {
      tile,
      name: el('div', 'name', displayId(id)),
      state: el('div', 'state'),
      program: el('div', 'line program'),
      alarm: el('div', 'line alarm'),
      journal: el('div', 'line journal'),
      strip: el('div', 'strip'),
    };
    parts.name.title = id === displayId(id) ? id : `shown with escapes: ${displayId(id)}`;
    tile.append(parts.name, parts.state, parts.program, parts.alarm, parts.journal, parts.strip);
    return parts;
  }

  function labelled(node, label, value) {
    node.replaceChildren();
    if (value === '') return;
    node.append(el('span', 'label', label), document.createTextNode(value));
  }

  function stateLine(m) {
    if (m.state === 'offline') return `offline since ${clock(m.since_ms)}, last ${m.last_state}`;
    return `${m.state} since ${clock(m.since_ms)}`;
  }

  function programLine(m, now) {
    if (!m.program) return '';
    const p = m.program;
    // An offline machine's running time stops where we lost it.
    if (m.state === 'offline') now = m.since_ms;
    const how = p.state === 'started' ? duration(now - p.since_ms) : p.state === 'finished' ? 'done' : p.state;
    return `${display(p.name)} ${how}`;
  }

  function drawTile(parts, m, now) {
    parts.tile.dataset.state = m.state;
    parts.tile.dataset.lastState = m.last_state || '';
    parts.state.textContent = stateLine(m);
    labelled(parts.program, 'Program', programLine(m, now));
    labelled(parts.alarm, 'Alarm', m.alarm ? `${m.alarm.code ? m.alarm.code + ' ' : ''}${display(m.alarm.text)}` : '');
    labelled(parts.journal, 'Journal', m.journal ? `${display(m.journal.name)} ${duration(now - m.journal.at_ms)} ago` : '');
    drawStrip(parts.strip, history.get(m.id) || [], now);
  }

  function drawStrip(strip, segments, now) {
    const total = Math.max(1, now - (segments.length ? segments[0].fromMs : openedMs));
    while (strip.children.length > segments.length) strip.lastChild.remove();
    segments.forEach((segment, i) => {
      const end = i + 1 < segments.length ? segments[i + 1].fromMs : now;
      let span = strip.children[i];
      if (!span) span = strip.appendChild(el('span'));
      span.dataset.state = segment.state;
      span.style.flexGrow = String(Math.max(0, end - segment.fromMs) / total);
      span.title = `${segment.state} from ${clock(segment.fromMs)}`;
    });
  }

  function drawBroker(state) {
    const node = document.getElementById('broker');
    node.dataset.state = state.broker.state;
    const b = state.broker;
    const where = display(brokerUrl);
    document.getElementById('broker-text').textContent =
      b.state === 'connected' ? `broker ${where} connected since ${clock(b.since_ms)}`
        : b.state === 'lost' ? `broker ${where} LOST since ${clock(b.since_ms)} (${display(b.reason)}), reconnecting`
          : `broker ${where} connecting`;
  }

  function draw() {
    drawPending = false;
    const now = Date.now();
    const state = model.toJson();
    drawBroker(state);
    const seen = new Set();
    const main = document.getElementById('tiles');
    for (const m of state.machines) {
      seen.add(m.id);
      remember(m, now);
      let parts = tiles.get(m.id);
      if (!parts) {
        parts = newTile(m.id);
        tiles.set(m.id, parts);
      }
      main.appendChild(parts.tile); // keeps the model's order
      drawTile(parts, m, now);
    }
    for (const [id, parts] of tiles) {
      if (!seen.has(id)) {
        parts.tile.remove();
        tiles.delete(id);
        history.delete(id);
      }
    }
    const counts = STATES.map((s) => [s, state.machines.filter((m) => m.state === s).length]).filter(([, n]) => n > 0);
    document.getElementById('counts').textContent = counts.map(([s, n]) => `${n} ${s}`).join(' · ');
    document.getElementById('empty').hidden = state.machines.length > 0;
  }

  function scheduleDraw() {
    if (!drawPending) {
      drawPending = true;
      window.requestAnimationFrame(draw);
    }
  }

  function connect(user, password) {
    if (client) client.end(true);
    const options = {
      keepalive: config.keepaliveS, reconnectPeriod: 1000, connectTimeout: 5000, clean: true,
      clientId: `gleanix-fleet-page-${Math.random().toString(16).slice(2, 10)}`,
    };
    if (user) {
      options.username = user;
      options.password = password;
    }
    client = window.mqtt.connect(brokerUrl, options);
    client.on('connect', () => {
      lastError = '';
      document.getElementById('login').hidden = true;
      model.brokerConnected(Date.now());
      client.subscribe(`${prefix}/#`, { qos: 1 });
      scheduleDraw();
    });
    client.on('message', (topic, payload) => {
      if (model.apply(topic, payload, Date.now())) scheduleDraw();
    });
    const lost = () => {
      model.brokerLost(lastError || 'the connection closed (broker stopped, frozen or unreachable)', Date.now());
      scheduleDraw();
    };
    client.on('error', (error) => {
      lastError = error && error.message ? error.message : String(error);
      if (/not authori[sz]ed|bad user ?name or password/i.test(lastError)) askForLogin(lastError);
      // A frozen broker never closes the socket: the missing ping answer is the news.
      if (/keepalive timeout/i.test(lastError)) {
        lastError = 'no answer within the keepalive: the broker is frozen or the network is cut';
        lost();
      }
    });
    client.on('close', lost);
    client.on('offline', lost);
  }

  function askForLogin(reason) {
    client.end(true);
    const form = document.getElementById('login');
    document.getElementById('login-reason').textContent = `The broker refused us: ${reason}.`;
    document.getElementById('login-user').value = config.user;
    form.hidden = false;
  }

  document.getElementById('login').addEventListener('submit', (event) => {
    event.preventDefault();
    connect(document.getElementById('login-user').value, document.getElementById('login-password').value);
  });

  document.getElementById('opened').textContent = clock(openedMs);
  const legend = document.getElementById('legend');
  for (const s of STATES) {
    const key = el('span', 'key');
    key.dataset.state = s;
    legend.append(key, document.createTextNode(s));
  }
  window.setInterval(draw, REDRAW_MS);
  if (config.user) askForLoginFirst();
  else connect('', '');

  function askForLoginFirst() {
    document.getElementById('login-reason').textContent = 'The broker wants a user and password.';
    document.getElementById('login-user').value = config.user;
    document.getElementById('login').hidden = false;
  }
})();
