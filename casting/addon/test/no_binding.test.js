// The addon in a node without the SDK library: every method answers as without a binding, wrong arguments
// raise TypeErrors and the process goes on, and setLoglevel rewrites the trace configuration.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadAddon, applicationFolder, Events } = require('./harness');

const addon = loadAddon();
const app = applicationFolder({ withSdk: false });
test.after(() => app.remove());
const f = () => {};

test('an initialisation without the library leaves every method without a binding', () => {
  assert.equal(addon.initVuRev(app.logs, 'sender', 2, 2, 'uuid', '', ''), undefined);
  const noBinding = [
    ['dump', [true], undefined],
    ['startOvraSession', ['127.0.0.1', 8188, '1234', 0, 0, 'pc', '', f, f], -1],
    ['stopOvraSession', [], -1],
    ['enableWeakNetwork', [true], -1],
    ['initReverse', ['id', 'pc'], -1],
    ['openReverse', [], -1],
    ['closeReverse', [], undefined],
    ['setMirrorMode', [0], -1],
    ['deployConfig', [1], 0],
    ['profileLevel', [1], 0],
    ['changeVideoCodecParam', [1280, 720, 2000, 0], -1],
    ['setSceneConfig', ['{}'], -1],
    ['pauseMedia', [], -1],
    ['resumeMedia', [], -1],
    ['setScreen', [0], -1],
    ['destroyDravik', [], undefined],
    ['getScreenCount', [], 0],
    ['getAudioDeviceCount', [], 0],
    ['getAudioDeviceName', [0], ''],
    ['selectAudioDevice', [0], -1],
    ['startListenScreenLockEvent', [f], 0],
    ['detectSessionHeartBeatLost', [f], 0],
    ['detectSessionHeartbeatRecovered', [f], 0],
    ['targetWindowNoExistEvent', [f], 0],
    ['onSecurityAndPrivacyAccessDenied', [1], 0],
    ['showSecurityAndPrivacyScreenCapturePanel', [], undefined],
    ['showSecurityAndPrivacyMicrophonePanel', [], undefined],
    ['setLocalPlayDeviceMute', [1], -1],
    ['startConfigAirplayProxyConfiger', ['10.0.0.2', 'tv'], 0],
    ['startAirplayProxy', [], 0],
    ['stopAirplayProxy', [], undefined],
    ['startServerDetecting', [0, f], -1],
    ['stopServerDetecting', [], -1],
    ['registerToReceiver', ['10.0.0.2'], -1],
    ['detectIsOsSupported', [], 1],
    ['asyncAddVirtualMonitor', [f], -1],
    ['removeVirtualMonitor', [], -1],
    ['queryDriverVersion', [], ''],
    ['detectVirtualDriver', [], -1],
    ['forceExtendMonitor', [], -1],
    ['forceRestoreMonitor', [], -1],
    ['selectWindow', [1], -1],
    ['deleteIcoFile', [path.join(app.root, '*')], -1],
    ['getWindowCount', [], -1],
    ['asyncGetWindowList', [app.root + '/', f], -1],
  ];
  for (const [method, args, expected] of noBinding) {
    assert.equal(addon[method](...args), expected, method);
  }
  const initialisers = ['initVuRev', 'asyncInitVuRev', 'setLoglevel'];
  assert.deepEqual(noBinding.map(([method]) => method),
    Object.keys(addon).filter((method) => !initialisers.includes(method)), 'every other method is in the table');
  assert.ok(fs.existsSync(app.root), 'deleteIcoFile never removes the folder itself');
});

test('an asynchronous initialisation without the library reports -1', async () => {
  const events = new Events();
  assert.equal(addon.asyncInitVuRev(app.logs, 'sender', 2, 2, 'uuid', '', '', events.callback('init')), undefined);
  assert.equal(await events.waitFor('init'), -1);
  assert.equal(addon.getScreenCount(), 0, 'still without a binding');
});

test('wrong arguments raise a TypeError naming the method and the argument', () => {
  const wrong = [
    ['initVuRev', [], /initVuRev: argument 1 \(logDirectory\) must be a string/],
    ['initVuRev', [app.logs, 7, 2, 2, 'uuid', '', ''], /argument 2 \(deviceName\) must be a string/],
    ['initVuRev', [app.logs, 'pc', '2', 2, 'uuid', '', ''], /argument 3 \(heartbeatAttempts\) must be a number/],
    ['asyncInitVuRev', [app.logs, 'pc', 2, 2, 'uuid', '', ''], /argument 8 \(callback\) must be a function/],
    ['setLoglevel', ['1', 'log.properties'], /argument 1 \(level\) must be a number/],
    ['startOvraSession', ['127.0.0.1', '8188', '1234', 0, 0, 'pc', '', f, f], /argument 2 \(port\) must be a number/],
    ['startOvraSession', ['127.0.0.1', 8188, 1234, 0, 0, 'pc', '', f, f], /argument 3 \(pin\) must be a string/],
    ['startOvraSession', ['127.0.0.1', 8188, '1234', 0, 0, 'pc', '', 'end', f], /argument 8 \(onCallEnd\) must be a function/],
    ['startOvraSession', ['127.0.0.1', 8188, '1234', 0, 0, 'pc', '', f], /argument 9 \(onStartSession\) must be a function/],
    ['enableWeakNetwork', [1], /argument 1 \(flag\) must be a boolean/],
    ['setMirrorMode', [], /argument 1 \(mode\) must be a number/],
    ['setMirrorMode', [1n], /argument 1 \(mode\) must be a number/],
    ['changeVideoCodecParam', [1280, 720, 2000], /argument 4 \(frameRate\) must be a number/],
    ['getAudioDeviceName', [null], /argument 1 \(index\) must be a number/],
    ['startListenScreenLockEvent', [{}], /argument 1 \(callback\) must be a function/],
    ['startServerDetecting', [0, null], /argument 2 \(callback\) must be a function/],
    ['startServerDetecting', [-5, f], /argument 1 \(interval\) must not be negative/],
    ['registerToReceiver', [undefined], /argument 1 \(targetIp\) must be a string/],
    ['deleteIcoFile', [{ toString: () => '*' }], /argument 1 \(pattern\) must be a string/],
    ['asyncGetWindowList', [7, f], /argument 1 \(iconDirectory\) must be a string/],
    ['asyncAddVirtualMonitor', [], /argument 1 \(callback\) must be a function/],
  ];
  for (const [method, args, message] of wrong) {
    assert.throws(() => addon[method](...args), (error) => error instanceof TypeError && message.test(error.message),
      `${method}(${args.map(String).join(', ')})`);
  }
  // Numbers are never refused for their size: they are read as signed 32-bit integers.
  for (const mode of [NaN, Infinity, -1, 2 ** 40, 1.5]) assert.equal(addon.setMirrorMode(mode), -1);
  // Long texts are cut, never refused.
  assert.equal(addon.setSceneConfig('x'.repeat(10000)), -1);
});

test('setLoglevel writes the level line first and keeps the other lines whole', () => {
  const file = path.join(app.root, 'levels.properties');
  const longLine = 'log4j.appender.nexo_cm.File=' + 'x'.repeat(3000);
  const words = ['OFF', 'DEBUG', 'INFO', 'WARN', 'ERROR', 'FATAL', 'TRACE', 'ALL', 'DEBUG'];
  for (const [level, word] of [[-1, 'DEBUG'], ...words.map((word, level) => [level, word])]) {
    fs.writeFileSync(file, `log4j.logger.nexo_cm=INFO, nexo_cm\n${longLine}\nlast line without its end`);
    assert.equal(addon.setLoglevel(level, file), 0);
    assert.equal(fs.readFileSync(file, 'utf8'),
      `log4j.logger.nexo_cm=${word},nexo_cm\n${longLine}\nlast line without its end\n`, `level ${level}`);
  }
  fs.writeFileSync(file, '');
  assert.equal(addon.setLoglevel(3, file), 0);
  assert.equal(fs.readFileSync(file, 'utf8'), 'log4j.logger.nexo_cm=WARN,nexo_cm\n', 'an empty file gets the line');
  assert.equal(addon.setLoglevel(3, path.join(app.root, 'missing.properties')), -1);
});

test('index.d.ts declares exactly the exported methods, in registration order', () => {
  const declarations = fs.readFileSync(path.join(__dirname, '..', 'index.d.ts'), 'utf8');
  const declared = [...declarations.matchAll(/^export function (\w+)\(/gm)].map((match) => match[1]);
  assert.deepEqual(declared, Object.keys(addon));
  assert.equal(declared.length, 48);
});
