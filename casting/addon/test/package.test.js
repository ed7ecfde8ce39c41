// The addon as a package: `require('ovra-cast-kit')` finds an installed copy through NODE_PATH or an application's
// node_modules, the build folder loads by its path, and the SDK comes from the application's VuREV/linux/lib_64
// when that holds it, else from the installed SDK's folder, else nowhere, with an error saying where it looked.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { setting } = require('./harness');
const { installKit } = require('./installed_kit');

const withSdk = installKit(['ovra_addon', 'ovra_sdk']);
const addonAlone = installKit(['ovra_addon']);
test.after(() => {
  withSdk.remove();
  addonAlone.remove();
});
const buildSdk = fs.realpathSync(setting('OVRA_SDK_LIBRARY'));
const installedSdk = path.join(withSdk.lib, 'libovra_sender_wrapper.so');

// An application's folder with an empty VuREV/linux/lib_64 or one holding the built SDK, and `kit` (when given)
// as its node_modules/ovra-cast-kit.
function application({ sdkInVuRev, nodeModulesKit }) {
  const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'addon-package-')));
  const libraries = path.join(root, 'VuREV', 'linux', 'lib_64');
  fs.mkdirSync(libraries, { recursive: true });
  if (sdkInVuRev) fs.symlinkSync(buildSdk, path.join(libraries, 'libovra_sender_wrapper.so'));
  if (nodeModulesKit) {
    fs.mkdirSync(path.join(root, 'node_modules'));
    fs.symlinkSync(nodeModulesKit.package, path.join(root, 'node_modules', 'ovra-cast-kit'));
  }
  fs.mkdirSync(path.join(root, 'logs'));
  fs.copyFileSync(setting('OVRA_LOG_TEMPLATE'), path.join(root, 'logs', 'log.properties'));
  fs.copyFileSync(path.join(__dirname, 'init_from_package.js'), path.join(root, 'init_from_package.js'));
  return root;
}

const cases = [
  { name: 'NODE_PATH, empty VuREV folder: the installed SDK', specifier: 'ovra-cast-kit', nodePath: withSdk,
    addon: withSdk, result: 0, sdk: installedSdk },
  { name: 'node_modules, empty VuREV folder: the installed SDK', specifier: 'ovra-cast-kit', nodeModules: withSdk,
    addon: withSdk, result: 0, sdk: installedSdk },
  { name: 'node_modules, SDK in the VuREV folder: that one', specifier: 'ovra-cast-kit', nodeModules: withSdk,
    sdkInVuRev: true, addon: withSdk, result: 0, sdk: buildSdk },
  { name: 'the build folder by its path, SDK in the VuREV folder', specifier: path.dirname(setting('OVRA_ADDON')),
    sdkInVuRev: true, result: 0, sdk: buildSdk },
  { name: 'NODE_PATH, no SDK in either folder: -1 and where it looked', specifier: 'ovra-cast-kit',
    nodePath: addonAlone, addon: addonAlone, result: -1, sdk: null,
    error: (root) => `no SDK library in ${root}/VuREV/linux/lib_64, and the installed SDK's cannot be loaded: ` +
      `${addonAlone.lib}/libovra_sender_wrapper.so: cannot open shared object file` },
];

for (const c of cases) {
  test(c.name, () => {
    const root = application({ sdkInVuRev: c.sdkInVuRev, nodeModulesKit: c.nodeModules });
    try {
      const env = { ...process.env, XDG_CONFIG_HOME: root };
      delete env.NODE_PATH;
      if (c.nodePath) env.NODE_PATH = c.nodePath.lib;
      const child = spawnSync(process.execPath, ['init_from_package.js', c.specifier, path.join(root, 'logs') + '/'],
        { cwd: root, env, encoding: 'utf8', timeout: 60000 });
      const line = child.stdout.split('\n').find((text) => text.startsWith('outcome '));
      assert.ok(line, `no outcome (status ${child.status}):\n${child.stdout}\n${child.stderr}`);
      const outcome = JSON.parse(line.slice('outcome '.length));
      const addon = c.addon ? path.join(c.addon.package, 'ovra_project_addon.node') : fs.realpathSync(setting('OVRA_ADDON'));
      assert.deepEqual(outcome, { result: c.result, addon, methods: 48, sdk: c.sdk });
      if (c.error) assert.ok(child.stdout.includes(c.error(root)), child.stdout);
      assert.equal(child.status, 0, child.stderr);
    } finally {
      fs.rmSync(root, { recursive: true, force: true });
    }
  });
}
