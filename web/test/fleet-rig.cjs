// What the page's browser test stands on: a real mosquitto with a plain MQTT
// listener and a websockets one serving the page (scripts/fleet-page.sh),
// real hosts (gleanix-host on installations of their own, publishing to it,
// played with gleanix-ctl) and headless Chromium driven by playwright-core.
// stop() ends every process it started, also after a failed test.
'use strict';
const { spawn, execFile, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { promisify } = require('node:util');

const run = promisify(execFile);
const sourceDir = process.env.GLEANIX_SOURCE_DIR || path.resolve(__dirname, '../..');
const buildDir = process.env.GLEANIX_BUILD_DIR || path.join(sourceDir, 'build');
const bin = (name) => path.join(buildDir, 'bin', name);

// The installation's folders, as the build wrote them for the scripts (cmake/GleanixLayout.cmake).
function layout() {
  const text = fs.readFileSync(path.join(buildDir, 'layout/gleanix-layout.sh'), 'utf8');
  return Object.fromEntries([...text.matchAll(/^layout_(\w+)=(.*)$/gm)].map((m) => [m[1], m[2]]));
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function until(what, test, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await test()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('connect', () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

function chromiumPath() {
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

class Rig {
  // keepaliveS: the hosts'; pageKeepaliveS: the page's own (fleet-config.js);
  // login {user, password}: the broker refuses anyone else, the page knows the user.
  constructor({ keepaliveS, pageKeepaliveS = 10, login = null }) {
    this.keepaliveS = keepaliveS;
    this.pageKeepaliveS = pageKeepaliveS;
    this.login = login;
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fleet-page-'));
    this.hosts = new Map();
    this.broker = null;
    this.context = null;
    this.mqttPort = 0;
    this.pagePort = 0;
  }

  async startBroker() {
    if (!this.mqttPort) {
      this.mqttPort = await freePort();
      this.pagePort = await freePort();
      execFileSync(path.join(sourceDir, 'scripts/fleet-page.sh'), [path.join(this.dir, 'www')]);
      const config = path.join(this.dir, 'www/fleet-config.js');
      fs.writeFileSync(config, fs.readFileSync(config, 'utf8').replace(/keepaliveS: \d+/, `keepaliveS: ${this.pageKeepaliveS}`)
        .replace(/user: ''/, `user: '${this.login ? this.login.user : ''}'`));
      if (this.login) {
        execFileSync('mosquitto_passwd', ['-c', '-b', path.join(this.dir, 'passwords'), this.login.user, this.login.password]);
      }
    }
    // Beside the websockets listener a plain one: mosquitto 2.0.11 exits with only the former.
    const config = [`listener ${this.mqttPort} 127.0.0.1`, `listener ${this.pagePort} 127.0.0.1`, 'protocol websockets',
      `http_dir ${path.join(this.dir, 'www')}`];
    config.push(...(this.login ? ['allow_anonymous false', `password_file ${path.join(this.dir, 'passwords')}`] : ['allow_anonymous true']));
    if (process.getuid() === 0) config.push('user root');
    fs.writeFileSync(path.join(this.dir, 'mosquitto.conf'), config.join('\n') + '\n');
    const log = fs.openSync(path.join(this.dir, 'mosquitto.log'), 'a');
    this.broker = spawn('mosquitto', ['-c', path.join(this.dir, 'mosquitto.conf')], { stdio: ['ignore', log, log] });
    await until('the broker', async () => (await listening(this.mqttPort)) && listening(this.pagePort));
  }

  freezeBroker(frozen) {
    this.broker.kill(frozen ? 'SIGSTOP' : 'SIGCONT');
  }

  // A retained message as a machine would publish it, with the broker's credentials.
  async publish(topic, payload) {
    const login = this.login ? ['-u', this.login.user, '-P', this.login.password] : [];
    await run('mosquitto_pub', ['-h', '127.0.0.1', '-p', String(this.mqttPort), ...login, '-r', '-t', topic, '-m', payload]);
  }

  async stopBroker() {
    const broker = this.broker;
    this.broker = null;
    if (!broker || broker.exitCode !== null) return;
    const exited = new Promise((resolve) => broker.once('exit', resolve));
    broker.kill('SIGCONT');
    broker.kill('SIGTERM');
    await exited;
  }

  programPath(id) { return `//NC/WKS.DIR/TARVEX.WPD/PART_${id.toUpperCase()}.MPF`; }

  async startHost(id) {
    const install = path.join(this.dir, id);
    await run(path.join(sourceDir, 'scripts/prepare-install.sh'), [buildDir, install]);
    const serverPort = await freePort();
    const folders = layout();
    const ini = path.join(install, folders.cfg_dir, 'TVXNC.INI');
    fs.writeFileSync(ini, fs.readFileSync(ini, 'utf8').replace(/^orlonetserverenable=.*$/m, 'orlonetserverenable=1')
      .replace(/^orlonetserverip=.*$/m, 'orlonetserverip=127.0.0.1').replace(/^orlonetserverport=.*$/m, `orlonetserverport=${serverPort}`));
    const orlo = path.join(install, folders.appl_dir, 'orlo');
    fs.mkdirSync(orlo, { recursive: true, mode: 0o700 });
    fs.writeFileSync(path.join(orlo, 'OrloNetServer.ini'), ['[OrloNetServer]', 'mqtt_enabled=1', 'mqtt_host=127.0.0.1',
      `mqtt_port=${this.mqttPort}`, `mqtt_machine_id=${id}`, `mqtt_keepalive_s=${this.keepaliveS}`,
      'mqtt_reconnect_min_ms=200', 'mqtt_reconnect_max_ms=400', ''].join('\n'));
    const log = fs.openSync(path.join(install, 'host.log'), 'a');
    const host = spawn(bin('gleanix-host'), ['--install', install, '--headless'],
      { stdio: ['ignore', log, log], env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' } });
    this.hosts.set(id, { install, process: host });
    await until(`host ${id}`, () => this.ctl(id, ['show']).then(() => true, () => false));
    const program = path.join(install, 'part.mpf');
    fs.writeFileSync(program, 'G1 X10 Y10\nM30\n');
    await this.ctl(id, ['nc', 'write', this.programPath(id), program]);
  }

  async ctl(id, args) {
    const { stdout } = await run(bin('gleanix-ctl'), ['--install', this.hosts.get(id).install, ...args]);
    return stdout;
  }

  // A measurement result file collected into a journal, as a metrology cycle ends.
  async collectResult(id) {
    const result = path.join(this.hosts.get(id).install, 'result.txt');
    fs.writeFileSync(result, 'X 10.002 Y 9.998\n');
    await this.ctl(id, ['nc', 'write', '//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF', result]);
    await this.ctl(id, ['nc', 'set', '/NC/_N_NC_GD3_ACX/TVX_FILE', '1', '--type', 'int']);
  }

  killHost(id) {
    this.hosts.get(id).process.kill('SIGKILL');
  }

  async openPage() {
    const { chromium } = require('playwright-core');
    const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'];
    if (process.getuid() === 0) args.push('--no-sandbox');
    this.context = await chromium.launchPersistentContext(path.join(this.dir, 'chromium-profile'),
      { executablePath: chromiumPath(), headless: true, args, viewport: { width: 1280, height: 720 } });
    const page = this.context.pages()[0] || await this.context.newPage();
    this.pageErrors = [];
    page.on('pageerror', (error) => this.pageErrors.push(String(error)));
    // A script or worker the page's own policy blocks, a file not served.
    page.on('console', (message) => { if (message.type() === 'error') this.pageErrors.push(message.text()); });
    await page.goto(`http://127.0.0.1:${this.pagePort}/`);
    return page;
  }

  async stop() {
    if (this.context) await this.context.close().catch(() => {});
    for (const { install, process: host } of this.hosts.values()) {
      if (host.exitCode !== null || host.signalCode !== null) continue;
      await run(bin('gleanix-ctl'), ['--install', install, 'quit']).catch(() => {});
      await until('the host to quit', () => host.exitCode !== null || host.signalCode !== null, 10000)
        .catch(() => host.kill('SIGKILL'));
    }
    await this.stopBroker();
    if (!process.env.FLEET_PAGE_KEEP) fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

module.exports = Rig;
