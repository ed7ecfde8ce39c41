// A front end's use of the package, in both module styles: tsc --strict must accept it as written.
import kit = require('ovra-cast-kit');
import { asyncGetWindowList, ReceiverInfo, startServerDetecting, WindowList } from 'ovra-cast-kit';

kit.initVuRev('/home/me/.config/NexoClient/', 'my-pc', 2, 2, 'sender-uuid', '', '');
const login: number = kit.startOvraSession('192.168.1.20', 8188, '1234', 0, 0, '', '',
  (end: number) => console.log('call end', end), (result) => console.log('login', result));
const found: ReceiverInfo[] = [];
startServerDetecting(1000, (receiver) => found.push(receiver));
asyncGetWindowList('/tmp/icons/', (list: WindowList) => {
  for (const key of Object.keys(list.windowObjArray)) console.log(list.windowObjArray[key].windowTitle);
});
const device: string = kit.getAudioDeviceName(0);
console.log(login, device, found.map((receiver) => receiver.name));
