// The fleet page's picture for the README: a real broker and three real
// hosts, one running a program, one in alarm, one gone offline, the page in
// headless Chromium. usage: node fleet-screenshot.cjs OUT.png
'use strict';
const Rig = require('./fleet-rig.cjs');

async function main(out) {
  const rig = new Rig({ keepaliveS: 5 });
  try {
    await rig.startBroker();
    await Promise.all(['lathe1', 'mill2', 'drill3', 'grinder4'].map((id) => rig.startHost(id)));
    const page = await rig.openPage();
    const waitTile = (id, state) => page.waitForFunction(([i, s]) => {
      const tile = document.querySelector(`[data-machine="${i}"]`);
      return tile && tile.dataset.state === s;
    }, [id, state], { timeout: 20000 });
    await waitTile('grinder4', 'idle');
    await rig.ctl('grinder4', ['nc', 'select', rig.programPath('grinder4')]);
    await rig.ctl('grinder4', ['nc', 'program', 'start']);
    await waitTile('grinder4', 'running');
    rig.killHost('grinder4');
    await waitTile('grinder4', 'offline');
    await rig.ctl('lathe1', ['nc', 'select', rig.programPath('lathe1')]);
    await rig.ctl('lathe1', ['nc', 'program', 'start']);
    await rig.ctl('mill2', ['nc', 'alarm', 'come', '700', 'Door open']);
    await rig.collectResult('drill3');
    await waitTile('lathe1', 'running');
    await waitTile('mill2', 'alarm');
    await page.waitForTimeout(3000); // the strips and running times move on a little
    await page.setViewportSize({ width: 1000, height: 330 });
    await page.screenshot({ path: out });
  } finally {
    await rig.stop();
  }
}

main(process.argv[2]).catch((error) => {
  console.error(`fleet-screenshot: ${error.message}`);
  process.exit(1);
});
