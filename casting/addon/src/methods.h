// The script methods, in the order they are registered on the module's exports.
#pragma once

#include <node_api.h>

// X(script name)
#define ADDON_METHODS(X)                 \
  X(dump)                                \
  X(initVuRev)                           \
  X(asyncInitVuRev)                      \
  X(setLoglevel)                         \
  X(startOvraSession)                    \
  X(stopOvraSession)                     \
  X(enableWeakNetwork)                   \
  X(initReverse)                         \
  X(openReverse)                         \
  X(closeReverse)                        \
  X(setMirrorMode)                       \
  X(deployConfig)                        \
  X(profileLevel)                        \
  X(changeVideoCodecParam)               \
  X(setSceneConfig)                      \
  X(pauseMedia)                          \
  X(resumeMedia)                         \
  X(setScreen)                           \
  X(destroyDravik)                       \
  X(getScreenCount)                      \
  X(getAudioDeviceCount)                 \
  X(getAudioDeviceName)                  \
  X(selectAudioDevice)                   \
  X(startListenScreenLockEvent)          \
  X(detectSessionHeartBeatLost)          \
  X(detectSessionHeartbeatRecovered)     \
  X(targetWindowNoExistEvent)            \
  X(onSecurityAndPrivacyAccessDenied)    \
  X(showSecurityAndPrivacyScreenCapturePanel) \
  X(showSecurityAndPrivacyMicrophonePanel) \
  X(setLocalPlayDeviceMute)              \
  X(startConfigAirplayProxyConfiger)     \
  X(startAirplayProxy)                   \
  X(stopAirplayProxy)                    \
  X(startServerDetecting)                \
  X(stopServerDetecting)                 \
  X(registerToReceiver)                  \
  X(detectIsOsSupported)                 \
  X(asyncAddVirtualMonitor)              \
  X(removeVirtualMonitor)                \
  X(queryDriverVersion)                  \
  X(detectVirtualDriver)                 \
  X(forceExtendMonitor)                  \
  X(forceRestoreMonitor)                 \
  X(selectWindow)                        \
  X(deleteIcoFile)                       \
  X(getWindowCount)                      \
  X(asyncGetWindowList)

namespace addon::methods {

#define ADDON_DECLARE_METHOD(name) napi_value name(napi_env env, napi_callback_info info);
ADDON_METHODS(ADDON_DECLARE_METHOD)
#undef ADDON_DECLARE_METHOD

}  // namespace addon::methods
