// Windows through the addon on a private desktop holding two titled windows: the count, the window-list event
// with its icon files, and deleteIcoFile's patterns.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadAddon, applicationFolder, Events } = require('./harness');

const addon = loadAddon();
const app = applicationFolder({ withSdk: true });
test.after(() => app.remove());
addon.initVuRev(app.logs, 'addon-windows', 1, 1, 'uuid-windows', '', '');
const icons = path.join(app.root, 'icons');
fs.mkdirSync(icons);

test('the window list arrives as numbered keys, after one icon file per window', async () => {
  const count = addon.getWindowCount();
  assert.ok(count >= 2, `the desktop's two windows are counted: ${count}`);
  const events = new Events();
  assert.equal(addon.asyncGetWindowList(icons + '/', events.callback('windows')), 0);
  const list = await events.waitFor('windows');
  assert.equal(list.windowCount, count);
  assert.ok(!Array.isArray(list.windowObjArray));
  assert.deepEqual(Object.keys(list.windowObjArray), [...Array(count).keys()].map(String));
  const windows = Object.values(list.windowObjArray);
  const titles = windows.map((window) => window.windowTitle);
  assert.ok(titles.includes('addon-window-one') && titles.includes('addon-window-two'), titles.join(', '));
  for (const window of windows) {
    assert.deepEqual(Object.keys(window), ['windowId', 'windowTitle', 'windowIconSize']);
    // The folder text and the id with no separator added: the folder given ends with its slash.
    const file = path.join(icons, `${window.windowId}.png`);
    assert.equal(fs.statSync(file).size, window.windowIconSize, file);
  }
});

test('deleteIcoFile deletes the regular files its pattern matches in one folder', () => {
  for (const name of ['1.png', '22.png', 'a1.png', 'keep.txt']) fs.writeFileSync(path.join(icons, name), 'x');
  fs.mkdirSync(path.join(icons, 'folder.png'));
  const cases = [
    ['?.png', 0, ['1.png']],
    ['*.png', 0, ['22.png', 'a1.png']],
    ['*.png', -1, []],
    ['*.bmp', -1, []],
    ['', -1, []],
  ];
  for (const [pattern, result, deleted] of cases) {
    const before = fs.readdirSync(icons);
    assert.equal(addon.deleteIcoFile(path.join(icons, pattern) + (pattern ? '' : '/')), result, pattern);
    const gone = before.filter((name) => !fs.existsSync(path.join(icons, name)));
    for (const name of deleted) assert.ok(gone.includes(name), `${pattern} deletes ${name}`);
    assert.ok(gone.every((name) => name.endsWith('.png')), `${pattern} deleted only its own: ${gone}`);
  }
  assert.deepEqual(fs.readdirSync(icons).sort(), ['folder.png', 'keep.txt'], 'folders and other files stay');
});
