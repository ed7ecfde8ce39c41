// What the addon's script tests share: the addon, an application folder holding the SDK library, a fake receiver
// process, and a recorder of the addon's events.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn } = require('node:child_process');

// Paths the build gives through the environment (ctest sets them).
function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the addon's tests through ctest`);
  return value;
}

function loadAddon() {
  return require(setting('OVRA_ADDON'));
}

// A folder laid out as an application's: the SDK library in VuREV/linux/lib_64 (when asked for) and a log
// folder holding the trace template. The process moves into it: inside node, the addon looks for the library
// below the current directory.
function applicationFolder({ withSdk }) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'addon-test-'));
  if (withSdk) {
    const libraries = path.join(root, 'VuREV', 'linux', 'lib_64');
    fs.mkdirSync(libraries, { recursive: true });
    fs.symlinkSync(setting('OVRA_SDK_LIBRARY'), path.join(libraries, 'libovra_sender_wrapper.so'));
  }
  const logs = path.join(root, 'logs');
  fs.mkdirSync(logs);
  fs.copyFileSync(setting('OVRA_LOG_TEMPLATE'), path.join(logs, 'log.properties'));
  process.env.XDG_CONFIG_HOME = root;
  process.chdir(root);
  return { root, logs: logs + '/', remove: () => fs.rmSync(root, { recursive: true, force: true }) };
}

// Values the addon hands to callbacks, by name, with waits that give up after a limit.
class Events {
  constructor() {
    this.seen = new Map();
    this.waiters = [];
  }

  callback(name) {
    return (value) => {
      if (!this.seen.has(name)) this.seen.set(name, []);
      this.seen.get(name).push(value);
      this.waiters = this.waiters.filter((waiter) => !waiter());
    };
  }

  values(name) {
    return this.seen.get(name) ?? [];
  }

  // The first value of `name` that satisfies `accept`.
  waitFor(name, accept = () => true, limitMs = 15000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`no ${name} event within ${limitMs} ms; seen: ${JSON.stringify([...this.seen])}`)),
        limitMs);
      const check = () => {
        const found = this.values(name).find(accept);
        if (found === undefined) return false;
        clearTimeout(timer);
        resolve(found);
        return true;
      };
      if (!check()) this.waiters.push(check);
    });
  }
}

// A fake receiver in a process of its own (the fixture program): its port, the messages it got, and commands.
async function startReceiver(args = []) {
  const child = spawn(setting('ADDON_FIXTURE'), ['receiver', ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
  // Ended when the test that started it ends, so a failed test leaves nothing running and node can exit
  // and report it instead of waiting for ctest's limit.
  require('node:test').after(() => child.kill());
  const messages = [];
  const lines = readline.createInterface({ input: child.stdout });
  const port = await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`the receiver ended with ${code}`)));
    lines.on('line', (line) => {
      if (line.startsWith('port ')) resolve(Number(line.slice(5)));
      if (line.startsWith('recv ')) messages.push(JSON.parse(line.slice(5)));
    });
  });
  return {
    port,
    messages,
    ofType: (type) => messages.filter((message) => message.msg === type),
    // Waits until a message of `type` has arrived (the fixture prints them every 20 ms).
    async waitForType(type, limitMs = 10000) {
      const deadline = Date.now() + limitMs;
      while (!messages.some((message) => message.msg === type)) {
        if (Date.now() > deadline) throw new Error(`no ${type} message; got ${JSON.stringify(messages)}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    },
    send: (command) => child.stdin.write(command + '\n'),
    stop: () => new Promise((resolve) => {
      child.once('exit', resolve);
      child.stdin.end();
    }),
  };
}

module.exports = { setting, loadAddon, applicationFolder, Events, startReceiver };
