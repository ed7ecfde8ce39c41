// Run by exit.test.js: opens a casting session with every event subscribed, then ends the script while the
// session is open, either by returning or by process.exit.
'use strict';
const { loadAddon, applicationFolder } = require('./harness');

const [port, ending] = process.argv.slice(2);
const addon = loadAddon();
const app = applicationFolder({ withSdk: true });
process.on('exit', () => app.remove());
const log = (name) => (value) => console.log(name, JSON.stringify(value));
addon.initVuRev(app.logs, 'addon-exit', 1, 1, 'uuid-exit', '', '');
for (const subscribe of ['startListenScreenLockEvent', 'detectSessionHeartBeatLost', 'detectSessionHeartbeatRecovered',
  'targetWindowNoExistEvent']) addon[subscribe](log(subscribe));
const result = addon.startOvraSession('127.0.0.1', Number(port), '1234', 0x13, 0, 'addon-exit', '',
  log('callEnd'), log('startSession'));
if (result !== 0) throw new Error(`startOvraSession answered ${result}`);
console.log('session open');
if (ending === 'exit') process.exit(0);
