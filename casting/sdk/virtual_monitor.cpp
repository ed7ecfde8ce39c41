// The virtual-monitor functions: straight calls into the monitor driver library.
#include "casting/platform/vimbra/vimbra.h"
#include "ovra_sender.h"

bool OvraNewMonitor(void) { return OvNewMonitor(); }
bool OvraDelMonitor(void) { return OvDelMonitor(); }
bool OvraEchoTest(void) { return OvEchoTest(); }
bool OvraDetectIsOsSupported(void) { return OvDetectIsOsSupported(); }
const char* OvraQueryDriverVersion(void) { return OvQueryDriverVersion(); }
int OvraForceExtendMonitor(void) { return OvForceExtendMonitor(); }
int OvraForceRestoreMonitor(void) { return OvForceRestoreMonitor(); }
bool OvraInstallDriver(void) { return OvInstallDrv() != 0; }
bool OvraUnInstallDriver(void) { return OvUnInstallDrv() != 0; }
bool OvraEnableDriver(void) { return OvEnableDrv() != 0; }
bool OvraDisableDriver(void) { return OvDisableDrv() != 0; }
