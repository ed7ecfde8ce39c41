// Asynchronous initialisation: the binding is made on a thread of its own and the script hears 0 when it is
// ready, even with nothing else keeping node alive meanwhile.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadAddon, applicationFolder } = require('./harness');

const addon = loadAddon();
const app = applicationFolder({ withSdk: true });
test.after(() => app.remove());

test('a sender that cannot be created leaves no binding', async () => {
  // The library loads, but a log folder that cannot be made fails the creation.
  addon.initVuRev('/proc/no-such-folder/', 'addon-async', 1, 1, 'uuid-async', '', '');
  assert.equal(addon.getScreenCount(), 0);
  const result = await new Promise((resolve) => {
    addon.asyncInitVuRev('/proc/no-such-folder/', 'addon-async', 1, 1, 'uuid-async', '', '', resolve);
  });
  assert.equal(result, -1);
  assert.equal(addon.stopOvraSession(), -1);
});

test('asyncInitVuRev reports 0 once the SDK is bound', async () => {
  const result = await new Promise((resolve) => {
    assert.equal(addon.asyncInitVuRev(app.logs, 'addon-async', 1, 1, 'uuid-async', '', '', resolve), undefined);
  });
  assert.equal(result, 0);
  assert.ok(addon.getScreenCount() > 0, 'the binding is in place');
  // A second initialisation keeps the sender that exists.
  addon.initVuRev(app.logs, 'addon-again', 1, 1, 'uuid-async', '', '');
  assert.ok(addon.getScreenCount() > 0);
});
