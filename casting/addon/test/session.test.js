// A casting session through the addon against a fake receiver, on a private desktop: the whole road from
// initialisation to the receiver's hang-up, lost and recovered heartbeats, and how arguments are cut.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const os = require('node:os');
const { loadAddon, applicationFolder, Events, startReceiver } = require('./harness');

const addon = loadAddon();
const app = applicationFolder({ withSdk: true });
test.after(() => app.remove());

const kHeartbeats = 0x13;  // receiver feature bits: bit 4, the receiver takes heartbeats

test('initialisation binds the SDK with the device name cut to its buffer', async () => {
  // 25 bytes for a 20-byte buffer: the SDK gets the first 19.
  addon.initVuRev(app.logs, 'abcdefghijklmnopqrstuvwxy', 1, 1, 'uuid-addon-test', '', '');
  assert.ok(addon.getScreenCount() > 0, 'bound: the private desktop has a screen');
  const receiver = await startReceiver();
  const events = new Events();
  // An empty device name here lets the one given at initialisation reach the receiver.
  assert.equal(addon.startOvraSession('127.0.0.1', receiver.port, '1234', 0, 0, '', '',
    events.callback('callEnd'), events.callback('startSession')), 0);
  await receiver.waitForType('setup');
  assert.equal(receiver.ofType('setup')[0].name, 'abcdefghijklmnopqrs');
  receiver.send('hangup');
  assert.equal(await events.waitFor('callEnd'), 2);
  await receiver.stop();
});

test('the whole road: session start, start-session 0, hang-up, call-end 2', async () => {
  const receiver = await startReceiver();
  const events = new Events();
  const result = addon.startOvraSession('127.0.0.1', receiver.port, '1234', 0, 1, 'addon-pc', 'note',
    events.callback('callEnd'), events.callback('startSession'));
  assert.equal(result, 0);
  assert.equal(await events.waitFor('startSession'), 0);
  await receiver.waitForType('setup');
  assert.equal(receiver.ofType('setup')[0].name, 'addon-pc');
  assert.deepEqual(events.values('callEnd'), [], 'the call goes on until the receiver hangs up');
  receiver.send('hangup');
  assert.equal(await events.waitFor('callEnd'), 2);
  assert.deepEqual(events.values('startSession'), [0], 'one start-session event per session');
  await receiver.stop();
});

test('lost and recovered heartbeats reach their subscribers', async () => {
  const events = new Events();
  assert.equal(addon.detectSessionHeartBeatLost(events.callback('lost')), 0);
  assert.equal(addon.detectSessionHeartbeatRecovered(events.callback('recovered')), 0);
  const receiver = await startReceiver();
  receiver.send('silent heart_beat');
  assert.equal(addon.startOvraSession('127.0.0.1', receiver.port, '1234', kHeartbeats, 0, 'addon-pc', '',
    events.callback('callEnd'), events.callback('startSession')), 0);
  assert.ok(await events.waitFor('lost') >= 1);
  receiver.send('normal heart_beat');
  assert.equal(await events.waitFor('recovered'), 0);
  assert.deepEqual(events.values('callEnd'), [], 'the addon never asks the SDK to end the session');
  receiver.send('hangup');
  assert.equal(await events.waitFor('callEnd'), 2);
  await receiver.stop();
});

test('a cast whose video cannot start answers -32 and ends the call with -32', async () => {
  const receiver = await startReceiver(['--no-video']);
  const events = new Events();
  assert.equal(addon.startOvraSession('127.0.0.1', receiver.port, '1234', 0, 0, 'addon-pc', '',
    events.callback('callEnd'), events.callback('startSession')), -32);
  assert.equal(await events.waitFor('startSession'), 0, 'the login itself succeeded');
  assert.equal(await events.waitFor('callEnd', (code) => code === -32), -32);
  await receiver.waitForType('hangup');
  await receiver.stop();
});

test('port 70000 logs in on port 4464, its low 16 bits', async () => {
  const receiver = await startReceiver(['--port', '4464']);
  const events = new Events();
  assert.equal(addon.startOvraSession('127.0.0.1', 70000, '1234', 0, 0, 'addon-pc', '',
    events.callback('callEnd'), events.callback('startSession')), 0);
  await receiver.waitForType('login');
  receiver.send('hangup');
  assert.equal(await events.waitFor('callEnd'), 2);
  await receiver.stop();
});

test('with a binding, detectIsOsSupported applies the kernel release rule', () => {
  const [major, minor] = os.release().split('.').map(Number);
  assert.equal(addon.detectIsOsSupported(), major * 100 + minor > 509 ? 1 : 0);
});
