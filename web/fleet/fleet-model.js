// The fleet's picture, made from the messages the machines publish (see
// docs/mqtt.md): the same rules as orlo/client/FleetModel.cpp, which draws the
// terminal view. Both are held to tests/fleet/fleet-model-cases.json, so the
// page and the terminal cannot drift apart. A plain script (the broker's
// web server sends no content types, which module scripts need); node's test
// runner loads the same file through module.exports.
(function (root) {
  'use strict';

  const MAX_PAYLOAD_BYTES = 65536;
  const MAX_TEXT_UNITS = 256;
  const MAX_ID_UNITS = 64;
  const MAX_MACHINES = 1000;
  const KNOWN_SCHEMA_MAJOR = '1';
  const MAX_EXACT_INTEGER = 9007199254740992;
  const KINDS = ['state', 'machine_status', 'program_status', 'axis_positions', 'journal', 'log_file', 'gap'];
  const PROGRAM_STATES = ['idle', 'started', 'finished', 'cancelled'];
  const SCHEMA = /^gleanix\.([a-z_]+)\/([0-9]+)(\.[0-9]+)?$/;
  const STREAM_ID = /^[0-9]{1,20}$/;

  function needsEscape(unit, inId) {
    if (unit < 0x20 || (unit >= 0x7f && unit <= 0x9f)) return true;
    if (unit === 0x061c || (unit >= 0x200b && unit <= 0x200f) || (unit >= 0x2028 && unit <= 0x202e) ||
        (unit >= 0x2066 && unit <= 0x2069) || unit === 0xfeff || (unit >= 0xd800 && unit <= 0xdfff)) return true;
    if (!inId) return false;
    const plain = (unit >= 0x61 && unit <= 0x7a) || (unit >= 0x41 && unit <= 0x5a) || (unit >= 0x30 && unit <= 0x39) ||
      unit === 0x2d || unit === 0x5f || unit === 0x2e;
    return !plain;
  }

  function escaped(unit) {
    if (unit === 0x5c) return '\\\\';
    if (unit < 0x80) return '\\x' + unit.toString(16).padStart(2, '0');
    return '\\u' + unit.toString(16).padStart(4, '0');
  }

  function isHigh(unit) { return unit >= 0xd800 && unit <= 0xdbff; }
  function isLow(unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

  function displayed(text, inId) {
    let out = '';
    for (let i = 0; i < text.length; ++i) {
      const unit = text.charCodeAt(i);
      if (isHigh(unit) && i + 1 < text.length && isLow(text.charCodeAt(i + 1)) && !inId) {
        out += text[i] + text[i + 1];
        ++i;
      } else if (unit === 0x5c || needsEscape(unit, inId)) {
        out += escaped(unit);
      } else {
        out += text[i];
      }
    }
    return out;
  }

  // Control characters, bidi and zero-width characters as visible escapes.
  function display(text) { return displayed(String(text), false); }
  // A machine id: also every character outside letters, digits, '-', '_', '.'.
  function displayId(id) { return displayed(String(id), true); }

  function cut(text, maxUnits) {
    if (text.length <= maxUnits) return text;
    const splitsPair = maxUnits > 0 && isHigh(text.charCodeAt(maxUnits - 1));
    return text.slice(0, splitsPair ? maxUnits - 1 : maxUnits);
  }

  function isCount(value) {
    return typeof value === 'number' && value >= 0 && value <= MAX_EXACT_INTEGER && Math.floor(value) === value;
  }

  function str(value) { return typeof value === 'string' ? value : ''; }
  function num(value) { return typeof value === 'number' && isFinite(value) ? value : 0; }
  // As Qt's toInt: a whole number in range, else the default.
  function int(value, otherwise) {
    return Number.isInteger(value) && value >= -2147483648 && value <= 2147483647 ? value : otherwise;
  }
  function text(payload, key) { return cut(str(payload[key]), MAX_TEXT_UNITS); }

  function newMachine() {
    return {
      streamId: '', streamTimeMs: -1, lastSeq: {}, online: true, onlineSinceMs: 0, machineStatus: 0,
      programState: -1, programName: '', programSinceMs: 0, alarmText: '', alarmCode: 0, alarmSinceMs: 0,
      journalName: '', journalSize: 0, journalAtMs: -1, droppedEvents: 0, state: '',
      stateSinceMs: 0, lastMessageMs: 0,
    };
  }

  // What the machine's last statuses say it is doing, online or not.
  function workState(m) {
    if (m.machineStatus === 3) return 'alarm';
    if (m.machineStatus === 2) return 'interrupted';
    if (m.programState === 1) return 'running';
    return 'idle';
  }

  function derivedState(m) { return m.online ? workState(m) : 'offline'; }

  function updateState(m, timeMs) {
    const state = derivedState(m);
    if (state === m.state) return;
    m.state = state;
    m.stateSinceMs = timeMs;
  }

  class FleetModel {
    constructor(prefix) {
      this.prefix = prefix;
      this.machines = new Map();
      this.brokerState = 'connecting';
      this.brokerReason = '';
      this.brokerSinceMs = 0;
      this.rejected = 0;
      this.lastRejected = '';
    }

    reject(reason) {
      ++this.rejected;
      this.lastRejected = reason;
      return false;
    }

    // payload: a Uint8Array (as the MQTT client hands it) or a string.
    apply(topic, payload, receivedMs) {
      const bytes = typeof payload === 'string' ? new TextEncoder().encode(payload) : payload;
      const message = this.parse(String(topic), bytes, receivedMs);
      if (!message) return false;
      if (bytes.length === 0) return this.forget(message.id, message.kind);
      const machine = this.machineFor(message.id);
      if (!machine) return this.reject('too many machines');
      if (!this.takeNumber(machine, message)) return false;
      this.update(machine, message);
      return true;
    }

    parse(topic, bytes, receivedMs) {
      const head = this.prefix + '/';
      const levels = topic.startsWith(head) ? topic.slice(head.length).split('/') : [];
      if (levels.length !== 2 || levels[0].length === 0 || levels[0].length > MAX_ID_UNITS) {
        this.reject('topic is not PREFIX/<id>/<kind>');
        return null;
      }
      const message = { id: levels[0], kind: levels[1], payload: {}, timeMs: 0 };
      if (!KINDS.includes(message.kind)) { this.reject('unknown kind'); return null; }
      if (bytes.length === 0) return message;
      if (bytes.length > MAX_PAYLOAD_BYTES) { this.reject('payload too large'); return null; }
      let o;
      try {
        o = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
      } catch (e) {
        o = null;
      }
      if (o === null || typeof o !== 'object' || Array.isArray(o)) { this.reject('payload is not a JSON object'); return null; }
      if (o.kind !== message.kind || o.machine_id !== message.id) {
        this.reject('payload disagrees with its topic');
        return null;
      }
      const match = SCHEMA.exec(str(o.schema));
      if (!match || match[1] !== message.kind || match[2] !== KNOWN_SCHEMA_MAJOR) { this.reject('unknown schema'); return null; }
      if (!STREAM_ID.test(str(o.stream_id)) || !isCount(o.seq) || !isCount(o.time_unix_ms)) {
        this.reject('malformed header');
        return null;
      }
      message.payload = o;
      // A clock ahead of ours, or a forged time, would pin a state forever.
      message.timeMs = Math.min(o.time_unix_ms, receivedMs);
      return message;
    }

    forget(id, kind) {
      // An empty retained message deletes the topic: the machine, or what the topic said.
      const m = this.machines.get(id);
      if (!m) return true;
      if (kind === 'state') {
        this.machines.delete(id);
        return true;
      }
      if (kind === 'machine_status') {
        m.machineStatus = 0;
        m.alarmText = '';
      } else if (kind === 'program_status') {
        m.programState = -1;
        m.programName = '';
      }
      updateState(m, m.lastMessageMs);
      return true;
    }

    machineFor(id) {
      const known = this.machines.get(id);
      if (known) return known;
      if (this.machines.size >= MAX_MACHINES) {
        // Room for a new machine is made by the one offline the longest, never by a live one.
        let oldest = null;
        for (const [key, m] of this.machines) {
          if (!m.online && (oldest === null || m.stateSinceMs < this.machines.get(oldest).stateSinceMs)) oldest = key;
        }
        if (oldest === null) return null;
        this.machines.delete(oldest);
      }
      const m = newMachine();
      this.machines.set(id, m);
      return m;
    }

    takeNumber(machine, message) {
      const stream = message.payload.stream_id;
      if (machine.streamId === '') {
        machine.streamId = stream;
      } else if (stream !== machine.streamId) {
        if (message.timeMs < machine.streamTimeMs) return this.reject('message of an older stream');
        // The machine's server started again: numbers begin anew, old facts go.
        const fresh = newMachine();
        fresh.streamId = stream;
        fresh.state = machine.state;
        fresh.stateSinceMs = machine.stateSinceMs;
        fresh.lastMessageMs = machine.lastMessageMs;
        Object.assign(machine, fresh);
      }
      machine.streamTimeMs = Math.max(machine.streamTimeMs, message.timeMs);
      const seq = message.payload.seq;
      if (seq > 0) {
        if (seq <= (machine.lastSeq[message.kind] || 0)) return this.reject('repeated or older number');
        machine.lastSeq[message.kind] = seq;
      }
      return true;
    }

    update(m, message) {
      const o = message.payload;
      let timeMs = message.timeMs;
      if (message.kind === 'state') {
        m.online = o.online === true;
        // An offline state is the last will, stamped when the connection was
        // made: the machine was there at least until its last message.
        if (!m.online) timeMs = Math.max(timeMs, m.lastMessageMs);
        m.onlineSinceMs = timeMs;
      } else if (message.kind === 'machine_status') {
        m.machineStatus = int(o.status, 0);
        const alarmText = m.machineStatus === 3 ? text(o, 'alarm_text') : '';
        const code = m.machineStatus === 3 ? num(o.code) : 0;
        if (alarmText !== m.alarmText || code !== m.alarmCode) m.alarmSinceMs = timeMs;
        m.alarmText = alarmText;
        m.alarmCode = code;
      } else if (message.kind === 'program_status') {
        m.programState = int(o.state, -1);
        m.programName = text(o, 'program_name');
        m.programSinceMs = timeMs;
      } else if (message.kind === 'journal') {
        m.journalName = text(o, 'name');
        m.journalSize = num(o.size);
        m.journalAtMs = timeMs;
      } else if (message.kind === 'gap') {
        m.droppedEvents += num(o.dropped);
      }
      m.lastMessageMs = Math.max(m.lastMessageMs, timeMs);
      updateState(m, timeMs);
      // A view that comes late gets the will before the retained statuses: the
      // machine was there at least until the newest of them.
      if (!m.online && message.kind !== 'state') m.stateSinceMs = Math.max(m.stateSinceMs, timeMs);
    }

    brokerConnected(nowMs) {
      this.brokerState = 'connected';
      this.brokerReason = '';
      this.brokerSinceMs = nowMs;
    }

    brokerLost(reason, nowMs) {
      if (this.brokerState !== 'lost') this.brokerSinceMs = nowMs;
      this.brokerState = 'lost';
      this.brokerReason = reason;
    }

    static machineJson(id, m) {
      const ps = m.programState;
      return {
        id: id,
        display_id: displayId(id),
        state: m.state,
        since_ms: m.stateSinceMs,
        last_state: m.online ? null : workState(m),
        stream_id: m.streamId,
        program: m.programName === '' ? null
          : { name: m.programName, state: ps >= 0 && ps < 4 ? PROGRAM_STATES[ps] : 'unknown', since_ms: m.programSinceMs },
        alarm: m.machineStatus === 3 ? { code: m.alarmCode, text: m.alarmText, since_ms: m.alarmSinceMs } : null,
        journal: m.journalAtMs >= 0 ? { name: m.journalName, size: m.journalSize, at_ms: m.journalAtMs } : null,
        dropped_events: m.droppedEvents,
        last_message_ms: m.lastMessageMs,
      };
    }

    // The picture, in the same form as orlo-cli fleet --json-state.
    toJson() {
      const ids = [...this.machines.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
      return {
        broker: { state: this.brokerState, since_ms: this.brokerSinceMs, reason: this.brokerReason },
        machines: ids.map((id) => FleetModel.machineJson(id, this.machines.get(id))),
        rejected: this.rejected,
        last_rejected: this.lastRejected,
      };
    }
  }

  const api = { FleetModel, display, displayId, cut };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.GleanixFleet = api;
})(this);
