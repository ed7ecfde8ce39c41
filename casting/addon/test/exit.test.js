// A script that ends while its casting session is still open: node ends by itself, promptly and cleanly,
// although the SDK's threads keep reporting.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startReceiver } = require('./harness');

function runScript(port, ending) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [path.join(__dirname, 'open_session.js'), String(port), ending],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    let opened = null;  // when the script reached its end with the session open
    child.stdout.on('data', (data) => {
      output += data;
      if (opened === null && output.includes('session open')) opened = Date.now();
    });
    child.stderr.on('data', (data) => { output += data; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, output, seconds: opened === null ? Infinity : (Date.now() - opened) / 1000 });
    });
  });
}

for (const ending of ['return', 'exit']) {
  test(`the process ends with a session open (${ending})`, async () => {
    const receiver = await startReceiver();
    const run = await runScript(receiver.port, ending);
    await receiver.stop();
    assert.equal(run.signal, null, run.output);
    assert.equal(run.code, 0, run.output);
    assert.match(run.output, /session open/);
    assert.doesNotMatch(run.output, /\[Err\]/);
    assert.ok(run.seconds < 10, `ended ${run.seconds} s after the script's end`);
  });
}
