// The script interface of ovra_project_addon.node, for the front end's editor and compiler.
//
// Texts are UTF-8, cut to the buffer sizes noted (a buffer of N bytes holds N - 1 bytes of text). Numbers are
// read as signed 32-bit integers. A missing argument or one of the wrong type throws a TypeError.
// "No binding" results are what a method returns before an initialisation has succeeded.
// Callbacks run on the script thread; subscriptions do not keep the process alive.

/** A receiver found by detection. */
export interface ReceiverInfo {
  ip: string;
  /** The full DNS-SD service name, e.g. "Lounge-ABCDEF012345._ovra2._tcp.local.". */
  name: string;
  /** The receiver's fault-tolerance feature bits. */
  ft: number;
  max_resolution: number;
}

export interface WindowInfo {
  windowId: number;
  windowTitle: string;
  /** Bytes in the window's icon file (0: an empty file). */
  windowIconSize: number;
}

/** The window-list event: windowObjArray is a plain object keyed "0" .. String(windowCount - 1). */
export interface WindowList {
  windowCount: number;
  windowObjArray: { [index: string]: WindowInfo };
}

export type NumberCallback = (value: number) => void;

/** Does nothing. */
export function dump(flag?: boolean): undefined;
/** Loads the SDK library from VuREV/linux/lib_64 below the current directory (inside node or electron) or
 *  below the host program's folder, else from the installed SDK's folder (the folder above the addon's), and
 *  creates the sender. logDirectory (120), deviceName (20), uuid (60),
 *  encodeSceneConf (4096), encoderExtConf (1024). */
export function initVuRev(logDirectory: string, deviceName: string, heartbeatAttempts: number,
  heartbeatInterval: number, uuid: string, encodeSceneConf: string, encoderExtConf: string): undefined;
/** initVuRev on a thread of its own (deviceName 60 bytes); callback gets 0 when bound, -1 when not. */
export function asyncInitVuRev(logDirectory: string, deviceName: string, heartbeatAttempts: number,
  heartbeatInterval: number, uuid: string, encodeSceneConf: string, encoderExtConf: string,
  callback: NumberCallback): undefined;
/** Writes the "nexo_cm" logger level as the first line of the file (260): 0 OFF, 2 INFO, 3 WARN, 4 ERROR,
 *  5 FATAL, 6 TRACE, 7 ALL, other DEBUG. 0 on success, -1 when the file cannot be read or written. */
export function setLoglevel(level: number, propertiesPath: string): number;
/** Logs in (blocking until the receiver answers) and starts mirroring. ip (30), port (its low 16 bits),
 *  pin (10), deviceName (120), externMsg (120). onStartSession gets the login result, onCallEnd the end code
 *  (2: the receiver hung up). Result: the login's non-zero result, else the mirroring start's; -1 no binding. */
export function startOvraSession(ip: string, port: number, pin: string, ft: number, remoteMaxResolution: number,
  deviceName: string, externMsg: string, onCallEnd: NumberCallback, onStartSession: NumberCallback): number;
/** -1 no binding. */
export function stopOvraSession(): number;
export function enableWeakNetwork(flag: boolean): number;
/** deviceId (50), deviceName (50). */
export function initReverse(deviceId: string, deviceName: string): number;
export function openReverse(): number;
export function closeReverse(): undefined;
export function setMirrorMode(mode: number): number;
/** Does nothing: 0. */
export function deployConfig(value?: number): number;
/** Does nothing: 0. */
export function profileLevel(value?: number): number;
/** frameRate 0 keeps the frame rate. 0; -1 no binding. */
export function changeVideoCodecParam(width: number, height: number, bitRate: number, frameRate: number): number;
/** sceneConfig (4096). 0; -1 no binding. */
export function setSceneConfig(sceneConfig: string): number;
/** Always -1. */
export function pauseMedia(): number;
/** Always -1. */
export function resumeMedia(): number;
export function setScreen(screen: number): number;
/** Leaves the sender in place. */
export function destroyDravik(): undefined;
/** 0 no binding. */
export function getScreenCount(): number;
/** 0 no binding. */
export function getAudioDeviceCount(): number;
/** "" no binding. */
export function getAudioDeviceName(index: number): string;
export function selectAudioDevice(index: number): number;
/** callback gets the low 8 bits of the screen-lock value. 0. */
export function startListenScreenLockEvent(callback: NumberCallback): number;
/** callback gets the count of lost heartbeats. 0. */
export function detectSessionHeartBeatLost(callback: NumberCallback): number;
/** callback gets 0. 0. */
export function detectSessionHeartbeatRecovered(callback: NumberCallback): number;
/** callback gets 0 when the cast window is gone. 0. */
export function targetWindowNoExistEvent(callback: NumberCallback): number;
/** Does nothing: 0. */
export function onSecurityAndPrivacyAccessDenied(value?: unknown): number;
export function showSecurityAndPrivacyScreenCapturePanel(): undefined;
export function showSecurityAndPrivacyMicrophonePanel(): undefined;
export function setLocalPlayDeviceMute(status: number): number;
/** Does nothing: 0. */
export function startConfigAirplayProxyConfiger(deviceIp?: string, deviceName?: string): number;
/** Does nothing: 0. */
export function startAirplayProxy(): number;
export function stopAirplayProxy(): undefined;
/** interval 0: one detection pass; else a pass every interval ms until stopServerDetecting or the next start.
 *  A negative interval throws a TypeError. 0; -1 no binding. */
export function startServerDetecting(interval: number, callback: (receiver: ReceiverInfo) => void): number;
/** 0; -1 no binding. */
export function stopServerDetecting(): number;
/** targetIp (20). 0; -1 no binding. */
export function registerToReceiver(targetIp: string): number;
/** 1 when the kernel is 5.10 or newer; 1 no binding. */
export function detectIsOsSupported(): number;
/** callback gets 1 when the virtual monitor was added, else 0. 0; -1 no binding. */
export function asyncAddVirtualMonitor(callback: NumberCallback): number;
/** 1 or 0; -1 no binding. */
export function removeVirtualMonitor(): number;
/** "" no binding. */
export function queryDriverVersion(): string;
/** 1 or 0; -1 no binding. */
export function detectVirtualDriver(): number;
export function forceExtendMonitor(): number;
export function forceRestoreMonitor(): number;
export function selectWindow(windowId: number): number;
/** Deletes the regular files matching pattern (100), e.g. "/tmp/icons/*.png" (wildcards in the name only).
 *  0 when one matched, else -1; -1 no binding. */
export function deleteIcoFile(pattern: string): number;
/** The number of windows that can be cast; -1 no binding. */
export function getWindowCount(): number;
/** Writes iconDirectory (120) + windowId + ".png" for each window, then calls back with the list (at most 50
 *  windows). The SDK's request result; -1 no binding. */
export function asyncGetWindowList(iconDirectory: string, callback: (list: WindowList) => void): number;
