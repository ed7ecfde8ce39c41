#pragma once
// The sender interface: the flat functions through which the casting host drives the stack.

#include "casting/base/ov_log.h"
#include "casting/control/ctrl/ovra_sender_types.h"

// The sender interface: the flat functions through which the casting host drives the protocol
// stack. Called on the host's threads; every callback of the table arrives on the loop thread, so
// a callback must not call FiniOvraSender.

bool InitOvraSender(const char* name, const OvraSendCallbacks* callbacks, const OvraSenderConfig* config);
// Ends a connected call (session end 0 for the host) and stops the loop.
void FiniOvraSender();
// The session handle; null for null params or ip, while another session exists, or when the
// session cannot start.
void* CreateOvraSessionEx(const OvraSessionParams* params);
void DestroyOvraSession(void* session);
void SendOvraSessionUpdate(void* session, int ctrl, int value);
void SetOvraSenderTrace(OvraSenderTraceFunc func);
void SetOvraAudioTranFt(int value);
void SetOvraAudioTranType(int value);
void SetOvraHeartbeatPara(int interval, int lostMaxTimes, int lostWarnTimes);
void SetOvraCtrlTranFt(int value);
void SetOvraCtrlTranType(int value);
void SetOvraVideoTranFt(int value);
void SetOvraVideoTranType(int value);
void SetOvraTestCtrlLostDen(int density);
void SetOvraTestMediaAudioLostDen(int density);
void SetOvraTestMediaVideoLostDen(int density);
