// Calls the declarations must refuse: each line ends with the error tsc --strict has to report for that line.
import kit = require('ovra-cast-kit');

kit.setMirrorMode('0'); // TS2345
kit.initVuRev('/logs/', 'pc', 2, 2, 'uuid', ''); // TS2554
const title: number = kit.getAudioDeviceName(0); // TS2322
kit.startServerDetecting(0, (receiver) => receiver.address); // TS2339
kit.asyncGetWindowList('/tmp/icons/', (list) => list.windowCount.length); // TS2339
kit.selectWindows(1); // TS2551
console.log(title);
