// The virtual monitor through the addon on a private desktop: added on a thread of the addon's own, the answer
// delivered to the script, and removed again.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadAddon, applicationFolder } = require('./harness');

const addon = loadAddon();
const app = applicationFolder({ withSdk: true });
test.after(() => app.remove());
addon.initVuRev(app.logs, 'addon-monitor', 1, 1, 'uuid-monitor', '', '');

test('asyncAddVirtualMonitor answers 1 and the monitor can be removed', async () => {
  const screens = addon.getScreenCount();
  const added = await new Promise((resolve) => assert.equal(addon.asyncAddVirtualMonitor(resolve), 0));
  assert.equal(added, 1);
  assert.equal(addon.getScreenCount(), screens + 1);
  assert.equal(addon.removeVirtualMonitor(), 1);
  assert.equal(addon.getScreenCount(), screens);
});
