// The SDK library's functions the addon looks up, in lookup order. Four names (OvraModifyMirrorModeConfiguration,
// OvraFindConfigurationData, OvraRestDeviceName, OvraHideCastApp) are not exported by the SDK, and no method calls
// them; they keep an untyped slot that stays empty.
#pragma once

#include "ovra_sender.h"

namespace addon {

using UnusedSdkFunction = void (*)();

// X(slot name, type)
#define ADDON_SDK_FUNCTIONS(X)                                     \
  X(OvraLogin, decltype(&::OvraLogin))                             \
  X(OvraSetMirrorMode, decltype(&::OvraSetMirrorMode))             \
  X(OvraStartMirror, decltype(&::OvraStartMirror))                 \
  X(OvraStopMirror, decltype(&::OvraStopMirror))                   \
  X(OvraStartServerDetecting, decltype(&::OvraStartServerDetecting)) \
  X(OvraStopServerDetecting, decltype(&::OvraStopServerDetecting)) \
  X(OvraProbe, decltype(&::OvraProbe))                             \
  X(OvraScreenCount, decltype(&::OvraScreenCount))                 \
  X(OvraSetScreen, decltype(&::OvraSetScreen))                     \
  X(OvraMicphoneCount, decltype(&::OvraMicphoneCount))             \
  X(OvraMicphoneName, decltype(&::OvraMicphoneName))               \
  X(OvraSelectMicphone, decltype(&::OvraSelectMicphone))           \
  X(OvraRequestFullscreen, decltype(&::OvraRequestFullscreen))     \
  X(OvraExitFullscreen, decltype(&::OvraExitFullscreen))           \
  X(OvraCreateDravikIntfEx, decltype(&::OvraCreateDravikIntfEx))   \
  X(OvraModifyMirrorModeConfiguration, UnusedSdkFunction)          \
  X(OvraFindConfigurationData, UnusedSdkFunction)                  \
  X(OvraDestoryDravikIntf, decltype(&::OvraDestoryDravikIntf))     \
  X(OvraEnableWeakNetworkFt, decltype(&::OvraEnableWeakNetworkFt)) \
  X(OvraInitReverse, decltype(&::OvraInitReverse))                 \
  X(OvraOpenReverse, decltype(&::OvraOpenReverse))                 \
  X(OvraRegisterToReceiver, decltype(&::OvraRegisterToReceiver))   \
  X(OvraCloseReverse, decltype(&::OvraCloseReverse))               \
  X(OvraRestDeviceName, UnusedSdkFunction)                         \
  X(OvraSelectWindow, decltype(&::OvraSelectWindow))               \
  X(OvraGetWindowList, decltype(&::OvraGetWindowList))             \
  X(OvraasyncWindowList, decltype(&::OvraasyncWindowList))         \
  X(OvraNewMonitor, decltype(&::OvraNewMonitor))                   \
  X(OvraDelMonitor, decltype(&::OvraDelMonitor))                   \
  X(OvraQueryDriverVersion, decltype(&::OvraQueryDriverVersion))   \
  X(OvraEchoTest, decltype(&::OvraEchoTest))                       \
  X(OvraForceExtendMonitor, decltype(&::OvraForceExtendMonitor))   \
  X(OvraForceRestoreMonitor, decltype(&::OvraForceRestoreMonitor)) \
  X(OvraDetectIsOsSupported, decltype(&::OvraDetectIsOsSupported)) \
  X(OvraEnableDriver, decltype(&::OvraEnableDriver))               \
  X(OvraDisableDriver, decltype(&::OvraDisableDriver))             \
  X(OvraInstallDriver, decltype(&::OvraInstallDriver))             \
  X(OvraUnInstallDriver, decltype(&::OvraUnInstallDriver))         \
  X(OvraSetLocalPlayDeviceMute, decltype(&::OvraSetLocalPlayDeviceMute)) \
  X(OvraPauseMedia, decltype(&::OvraPauseMedia))                   \
  X(OvraResumeMedia, decltype(&::OvraResumeMedia))                 \
  X(OvraChangeVideoCodecParam, decltype(&::OvraChangeVideoCodecParam)) \
  X(OvraChangeVideoCodecParamEx, decltype(&::OvraChangeVideoCodecParamEx)) \
  X(OvraSetEncodeSceneConfig, decltype(&::OvraSetEncodeSceneConfig)) \
  X(OvraHideCastApp, UnusedSdkFunction)

struct SdkFunctions {
#define ADDON_SDK_SLOT(name, type) type name = nullptr;
  ADDON_SDK_FUNCTIONS(ADDON_SDK_SLOT)
#undef ADDON_SDK_SLOT
};

}  // namespace addon
