// The kit installed into a temporary prefix the way its users install it (cmake --install, by component), for the
// tests that use the addon as an installed package.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { setting } = require('./harness');

// Programs that do not load the addon run without the sanitizer runtimes node is given in checked builds.
function plainEnvironment(extra = {}) {
  const env = { ...process.env, ...extra };
  delete env.LD_PRELOAD;
  return env;
}

// Installs `components` under a fresh prefix; `lib` is where the install puts the SDK, `package` the addon's folder.
function installKit(components) {
  const prefix = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'addon-kit-')));
  for (const component of components) {
    const install = spawnSync(setting('CMAKE_COMMAND'),
      ['--install', setting('OVRA_BUILD_TREE'), '--prefix', prefix, '--component', component],
      { encoding: 'utf8', env: plainEnvironment() });
    if (install.status !== 0) throw new Error(`installing ${component} failed: ${install.stdout}${install.stderr}`);
  }
  const lib = path.join(prefix, 'lib');
  return { prefix, lib, package: path.join(lib, 'ovra-cast-kit'),
    remove: () => fs.rmSync(prefix, { recursive: true, force: true }) };
}

module.exports = { installKit, plainEnvironment };
