// The package's types, installed and in the build folder, as a TypeScript front end sees them through `import` and
// `require`: tsc --strict accepts the intended use (types/uses_package.ts) and reports exactly the error each wrong
// call in types/wrong_calls.ts names, so declarations that went missing or turned loose (any) are caught.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { setting } = require('./harness');
const { installKit, plainEnvironment } = require('./installed_kit');

const tsc = process.env.TSC;
if (!tsc || !fs.existsSync(tsc)) throw new Error('tsc not found: scripts/setup.sh installs it (node-typescript)');
const kit = installKit(['ovra_addon']);
test.after(() => kit.remove());

// The errors wrong_calls.ts names, as "file:line code".
function namedErrors(file) {
  const named = [];
  fs.readFileSync(file, 'utf8').split('\n').forEach((text, index) => {
    const code = /\/\/ (TS\d+)$/.exec(text);
    if (code) named.push(`${path.basename(file)}:${index + 1} ${code[1]}`);
  });
  return named;
}

const packages = [
  ['the installed package', () => kit.package],
  ['the build folder', () => path.dirname(setting('OVRA_ADDON'))],
];
for (const [name, packageFolder] of packages) {
  test(`tsc --strict accepts ${name} used as intended and rejects each wrong call with its error`, () => {
    // A front end's folder: its sources beside node_modules/ovra-cast-kit.
    const project = fs.mkdtempSync(path.join(kit.prefix, 'front-end-'));
    fs.mkdirSync(path.join(project, 'node_modules'));
    fs.symlinkSync(packageFolder(), path.join(project, 'node_modules', 'ovra-cast-kit'));
    const sources = ['uses_package.ts', 'wrong_calls.ts'];
    for (const file of sources) fs.copyFileSync(path.join(__dirname, 'types', file), path.join(project, file));
    const expected = namedErrors(path.join(project, 'wrong_calls.ts'));
    assert.ok(expected.length > 0, 'wrong_calls.ts names its errors');

    const run = spawnSync(tsc, ['--noEmit', '--strict', '--pretty', 'false', '--target', 'es2020', '--module',
      'commonjs', '--moduleResolution', 'node', ...sources], { cwd: project, encoding: 'utf8', env: plainEnvironment() });
    const reported = [...run.stdout.matchAll(/^(\S+\.ts)\((\d+),\d+\): error (TS\d+):/gm)]
      .map(([, file, line, code]) => `${file}:${line} ${code}`);
    assert.deepEqual(reported, expected, run.stdout + run.stderr);
  });
}
