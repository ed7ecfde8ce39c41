// Receiver detection through the addon inside a private avahi network that announces one receiver.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadAddon, applicationFolder, Events } = require('./harness');

const addon = loadAddon();
const app = applicationFolder({ withSdk: true });
test.after(() => app.remove());
addon.initVuRev(app.logs, 'addon-detect', 1, 1, 'uuid-detect', '', '');

const announced = { ip: '10.77.0.1', name: 'Lounge-ABCDEF012345._ovra2._tcp.local.', ft: 17, max_resolution: 2160 };

test('a detection pass reports the announced receiver', async () => {
  const events = new Events();
  assert.equal(addon.startServerDetecting(0, events.callback('receiver')), 0);
  assert.deepEqual(await events.waitFor('receiver'), announced);
});

test('repeated detection reports again until it is stopped', async () => {
  const events = new Events();
  assert.equal(addon.startServerDetecting(200, events.callback('receiver')), 0);
  assert.deepEqual(await events.waitFor('receiver'), announced);
  assert.equal(addon.stopServerDetecting(), 0);
});
