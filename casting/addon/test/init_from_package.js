// Run by package.test.js from an application's folder, in a node of its own: loads the addon by the name or path
// given, initialises it and prints one line "outcome JSON": the initialisation's result, the file node loaded the
// addon from, its method count and the SDK library the process has mapped (null: none).
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const [specifier, logs] = process.argv.slice(2);
const kit = require(specifier);
kit.asyncInitVuRev(logs, 'addon-package', 1, 1, 'uuid-package', '', '', (result) => {
  const mapped = fs.readFileSync('/proc/self/maps', 'utf8').split('\n').map((line) => line.split(/\s+/)[5]);
  const outcome = {
    result,
    addon: Object.keys(require.cache).find((file) => file.endsWith('.node')) ?? null,
    methods: Object.keys(kit).length,
    sdk: mapped.find((file) => file && path.basename(file) === 'libovra_sender_wrapper.so') ?? null,
  };
  console.log('outcome ' + JSON.stringify(outcome));
});
