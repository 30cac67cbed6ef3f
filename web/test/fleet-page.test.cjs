// The fleet page in headless Chromium against a real mosquitto (its
// websockets listener serving the page) and three real hosts publishing to
// it: tiles appear, a started program turns its tile to running within a
// second, an alarm shows and goes, a host killed with kill -9 turns offline
// within the broker's keepalive x 1.5, and a stopped broker shows as lost and
// then back. Every process it starts is ended whatever happens.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const Rig = require('./fleet-rig.cjs');

const KEEPALIVE_S = 5;
// The broker sends the will 1.5 keepalives after the last word; the broker's
// own clock ticks in whole seconds, the page's redraw is a frame.
const OFFLINE_BOUND_MS = KEEPALIVE_S * 1500 + 1500;
const PAGE_KEEPALIVE_S = 2;

describe('fleet page', { timeout: 120000 }, () => {
  const rig = new Rig({ keepaliveS: KEEPALIVE_S, pageKeepaliveS: PAGE_KEEPALIVE_S });
  let page;

  before(async () => {
    await rig.startBroker();
    await Promise.all(['lathe1', 'mill2', 'drill3'].map((id) => rig.startHost(id)));
    page = await rig.openPage();
  });

  after(async () => {
    await rig.stop();
  });

  const tileState = (id) => page.locator(`[data-machine="${id}"]`).getAttribute('data-state');
  const waitTile = (id, state, timeout = 15000) =>
    page.waitForFunction(([i, s]) => {
      const tile = document.querySelector(`[data-machine="${i}"]`);
      return tile && tile.dataset.state === s;
    }, [id, state], { timeout, polling: 50 });

  it('shows a tile per machine and the broker connected', async () => {
    for (const id of ['lathe1', 'mill2', 'drill3']) await waitTile(id, 'idle');
    assert.strictEqual(await page.locator('#broker').getAttribute('data-state'), 'connected');
    assert.match(await page.locator('#broker-text').textContent(), /connected since \d\d:\d\d:\d\d/);
    assert.deepStrictEqual(rig.pageErrors, []);
  });

  it('turns a tile to running within a second of the program start', async (test) => {
    await rig.ctl('lathe1', ['nc', 'select', rig.programPath('lathe1')]);
    const started = Date.now();
    await rig.ctl('lathe1', ['nc', 'program', 'start']);
    await waitTile('lathe1', 'running', 5000);
    const took = Date.now() - started;
    test.diagnostic(`running ${took} ms after the start`);
    assert.ok(took <= 1000, `running after ${took} ms`);
    assert.match(await page.locator('[data-machine="lathe1"] .program').textContent(), /PART_LATHE1 \d+s/);
    assert.strictEqual(await tileState('mill2'), 'idle');
  });

  it('shows an alarm raised and removes it when cleared', async () => {
    await rig.ctl('mill2', ['nc', 'alarm', 'come', '700', 'Door <b>open</b>']);
    await waitTile('mill2', 'alarm');
    const alarm = page.locator('[data-machine="mill2"] .alarm');
    // Shown as text, never as markup.
    assert.strictEqual(await alarm.textContent(), 'AlarmDoor <b>open</b>');
    assert.strictEqual(await page.locator('[data-machine="mill2"] .alarm b').count(), 0);
    await rig.ctl('mill2', ['nc', 'alarm', 'go', '700']);
    await waitTile('mill2', 'idle');
    assert.strictEqual(await alarm.textContent(), '');
  });

  it('turns a host killed with kill -9 offline within the keepalive x 1.5, keeping its last state', async (test) => {
    const killed = Date.now();
    rig.killHost('drill3');
    await waitTile('drill3', 'offline', OFFLINE_BOUND_MS + 5000);
    const took = Date.now() - killed;
    test.diagnostic(`offline ${took} ms after kill -9`);
    assert.ok(took <= OFFLINE_BOUND_MS, `offline after ${took} ms (bound ${OFFLINE_BOUND_MS} ms)`);
    assert.match(await page.locator('[data-machine="drill3"] .state').textContent(), /offline since \d\d:\d\d:\d\d, last idle/);
    assert.strictEqual(await page.locator('[data-machine="drill3"]').getAttribute('data-last-state'), 'idle');
  });

  it('shows a frozen broker as lost within 1.5 x the page\'s keepalive, and back when it thaws', async (test) => {
    const brokerState = (state) => page.waitForFunction((s) => document.getElementById('broker').dataset.state === s,
      state, { timeout: 20000, polling: 50 });
    const frozen = Date.now();
    rig.freezeBroker(true);
    try {
      await brokerState('lost');
    } finally {
      rig.freezeBroker(false);
    }
    const took = Date.now() - frozen;
    test.diagnostic(`lost ${took} ms after the broker froze`);
    assert.ok(took <= PAGE_KEEPALIVE_S * 1500 + 1000, `lost after ${took} ms`);
    await brokerState('connected');
  });

  it('shows the broker lost while it is stopped, and back when it is started', async () => {
    await rig.stopBroker();
    await page.waitForFunction(() => document.getElementById('broker').dataset.state === 'lost', null, { timeout: 20000 });
    assert.match(await page.locator('#broker-text').textContent(), /LOST since \d\d:\d\d:\d\d/);
    // The machines are kept as they were last seen.
    assert.strictEqual(await tileState('lathe1'), 'running');
    await rig.startBroker();
    await page.waitForFunction(() => document.getElementById('broker').dataset.state === 'connected', null, { timeout: 20000 });
    await waitTile('lathe1', 'running');
    await waitTile('mill2', 'idle');
  });
});

describe('fleet page on a broker that wants a password', { timeout: 60000 }, () => {
  const rig = new Rig({ keepaliveS: KEEPALIVE_S, login: { user: 'dashboard', password: 's3cret' } });
  let page;

  before(async () => {
    await rig.startBroker();
    await rig.publish('gleanix/lathe1/state', JSON.stringify({ schema: 'gleanix.state/1', kind: 'state', machine_id: 'lathe1',
      stream_id: '1', seq: 0, time_unix_ms: Date.now(), online: true }));
    page = await rig.openPage();
  });

  after(async () => {
    await rig.stop();
  });

  it('asks for the password, says when the broker refuses it, and connects with the right one', async () => {
    const form = page.locator('#login');
    await form.waitFor({ state: 'visible' });
    assert.strictEqual(await page.locator('#login-user').inputValue(), 'dashboard');
    await page.locator('#login-password').fill('wrong');
    await page.locator('#login button').click();
    await page.waitForFunction(() => /refused us: .*(authori[sz]ed|password)/i.test(document.getElementById('login-reason').textContent),
      null, { timeout: 15000 });
    await page.locator('#login-password').fill('s3cret');
    await page.locator('#login button').click();
    await page.waitForFunction(() => document.getElementById('broker').dataset.state === 'connected', null, { timeout: 15000 });
    await page.locator('[data-machine="lathe1"][data-state="idle"]').waitFor();
    assert.ok(await form.isHidden());
  });
});
