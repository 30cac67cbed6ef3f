// The page's model against the table of recorded messages that the terminal
// view's model (tests/orlo/tst_fleetmodel.cpp) is held to as well.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { FleetModel, display, displayId } = require('../fleet/fleet-model.js');

const table = JSON.parse(fs.readFileSync(path.join(__dirname, '../../tests/fleet/fleet-model-cases.json'), 'utf8'));

// The step's payload as the broker would hand it: see the table's "about".
function payloadText(step) {
  if ('raw' in step) return step.raw;
  const levels = step.topic.split('/');
  const payload = {
    schema: `gleanix.${levels[levels.length - 1]}/1`, kind: levels[levels.length - 1],
    machine_id: levels.length >= 2 ? levels[levels.length - 2] : '', stream_id: '100', seq: 0, time_unix_ms: step.at,
    ...step.payload,
  };
  for (const [field, count] of Object.entries(step.fill || {})) {
    if (field === 'axes_x') payload.axes = Array.from({ length: count }, () => ({ name: 'X', position: 1.5 }));
    else payload[field] = 'x'.repeat(count);
  }
  return JSON.stringify(payload);
}

function play(model, step) {
  if (step.broker === 'connected') return model.brokerConnected(step.at);
  if (step.broker === 'lost') return model.brokerLost(step.reason, step.at);
  const text = payloadText(step);
  for (let i = 0; i < (step.repeat || 1); ++i) {
    const n = String(i);
    model.apply(step.topic.replaceAll('{i}', n), text.replaceAll('{i}', n), step.at);
  }
}

function assertSubset(actual, expected, where) {
  if (expected === null || typeof expected !== 'object' || Array.isArray(expected)) {
    assert.deepStrictEqual(actual, expected, where);
    return;
  }
  assert.ok(actual !== null && typeof actual === 'object', `${where}: expected an object, got ${JSON.stringify(actual)}`);
  for (const [key, value] of Object.entries(expected)) assertSubset(actual[key], value, `${where}.${key}`);
}

function check(state, expect) {
  const ids = state.machines.map((m) => m.id);
  if ('machine_ids' in expect) assert.deepStrictEqual(ids, expect.machine_ids, 'machine_ids');
  if ('machine_count' in expect) assert.strictEqual(ids.length, expect.machine_count, 'machine_count');
  for (const absent of expect.absent || []) assert.ok(!ids.includes(absent), `${absent} should be gone`);
  for (const key of ['rejected', 'last_rejected', 'broker']) {
    if (key in expect) assertSubset(state[key], expect[key], key);
  }
  for (const [id, fields] of Object.entries(expect.machines || {})) {
    const machine = state.machines.find((m) => m.id === id);
    assert.ok(machine, `no machine ${JSON.stringify(id)}`);
    assertSubset(machine, fields, id);
  }
}

test('the model gives the recorded state', async (t) => {
  for (const c of table.cases) {
    await t.test(c.name, () => {
      const model = new FleetModel(table.prefix);
      for (const step of c.steps) play(model, step);
      check(model.toJson(), c.expect);
    });
  }
});

test('texts and ids are shown with visible escapes', async (t) => {
  for (const row of table.display) {
    await t.test(JSON.stringify(row.text), () => {
      assert.strictEqual(display(row.text), row.display);
      if ('display_id' in row) assert.strictEqual(displayId(row.text), row.display_id);
    });
  }
});
