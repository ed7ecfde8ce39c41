// Creation of the process's one sender and its notification bridge.
#include <mutex>
#include <utility>

#include "casting/host/dravik_itf.h"
#include "casting/sdk/tesk_cm.h"
#include "ovra_sender.h"

namespace {

constexpr int kMaxEncodeWidth = 3840;
constexpr int kMaxEncodeHeight = 2160;

std::mutex creationMutex;
// Never freed at unload: the host's threads may still be reporting when the process ends.
Tesk_Cm* currentBridge = nullptr;
DravikIntf* currentDravik = nullptr;

}  // namespace

OvraHandle OvraCreateDravikIntfEx(const OvraCreatePara* p) {
  // Refused before anything is replaced, so the running sender and its handle stay valid.
  if (p == nullptr || p->logDir == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(creationMutex);
  auto* bridge = new Tesk_Cm();
  Tesk_Cm* previousBridge = std::exchange(currentBridge, bridge);
  const DravikPara para{bridge,
                        p->weakNetFt,
                        p->logDir,
                        p->deviceName != nullptr ? p->deviceName : "",
                        p->senderId,
                        kMaxEncodeWidth,
                        kMaxEncodeHeight,
                        bridge,
                        p->encodeSceneConfig,
                        p->encoderExtConfig};
  // The new sender exists before the old one goes, so the shared protocol stack is never torn down between.
  DravikIntf* dravik = createDravik(&para);
  DravikIntf* previous = std::exchange(currentDravik, dravik);
  // The old sender's threads report through the old bridge until its destructor has joined them.
  delete previous;
  delete previousBridge;
  if (dravik == nullptr) return nullptr;

  dravik->setHeartbeatPara(p->heartbeatInterval, p->heartbeatLostMax, p->heartbeatLostWarn);
  if (p->macAddr != nullptr) dravik->setMachineMACAddr(p->macAddr);
  if (p->customInfo != nullptr) dravik->setCustomInfo(p->customInfo);
  bridge->attach(dravik, p->callbacks, p->reverseCallbacks);
  return bridge;
}

OvraHandle OvraCreateDravikIntf(const OvraCallbacks* callbacks, int /*ignored*/, const char* logDir,
                                const char* deviceName, const OvraReverseCallbacks* reverseCallbacks) {
  OvraCreatePara para{};
  para.callbacks = callbacks;
  para.logDir = logDir;
  para.deviceName = deviceName;
  para.macAddr = "";
  para.customInfo = "";
  para.heartbeatInterval = 2;
  para.heartbeatLostWarn = 2;
  para.heartbeatLostMax = 15;
  para.reverseCallbacks = reverseCallbacks;
  return OvraCreateDravikIntfEx(&para);
}

void OvraDestoryDravikIntf(void) {}
