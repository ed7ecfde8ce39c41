// The host's bridge to the protocol stack's sender interface: the callback table the stack calls on its loop
// thread, routed to the handlers of the newest host object through process-wide slots.
#pragma once

#include <functional>

#include "casting/control/ctrl/ovra_sender_types.h"

namespace dravik {

// One callable per entry of OvraSendCallbacks, same order and arguments.
struct SessionHandlers {
  std::function<void(void*, int)> onCreateSessionError;
  std::function<int(void*, const char*, int, int, int, int, const OvraVideoCodecPara*)> onOpenMedia;
  std::function<int(void*, const OvraMediaDesp*)> onOpenMediaV2;
  std::function<void(void*, int)> onSessionEnd;
  std::function<void(void*, int, int)> onSessionUpdate;
  std::function<int(void*, int)> onSessionNotify;
  std::function<void(const char*, int, const char*, const char*)> onReceiverProbed;
  std::function<int(void*, const OvraVideoCodecPara*)> onUpdateMediaNegotiation;
  std::function<int(void*, OvraVideoCodecPara**, int*, int)> onGetCurVideoMediaCodecPara;
  std::function<int(void*, int)> onHeartbeatLost;
  std::function<int(void*)> onHeartbeatRecovered;
  std::function<void(void*, int)> onRefused;
};

class OvraV2SendInf {
 public:
  // InitOvraSender with the table and a record carrying `senderId` (at most 127 bytes) and device type 5.
  bool Init(const char* deviceName, const char* senderId);
  // FiniOvraSender; afterwards no entry runs.
  void Fini();

  // Fills the process-wide slots with `owner`'s handlers; the newest owner wins.
  static void Bind(const void* owner, SessionHandlers handlers);
  // Empties the slots when `owner` still holds them.
  static void Unbind(const void* owner);
  // True while `owner` holds the slots, that is, no newer object has bound since.
  static bool Holds(const void* owner);
  static const OvraSendCallbacks& Callbacks();
};

}  // namespace dravik
