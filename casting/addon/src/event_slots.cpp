#include "event_slots.h"

#include <array>
#include <mutex>

#include "napi_check.h"
#include "script_args.h"

namespace addon {
namespace {

struct Slot {
  napi_threadsafe_function function = nullptr;
  int holds = 0;  // deliveries that keep the process alive; touched on the script thread only
};

struct Slots {
  // Guards every slot and `closed`. A raise holds it across the call into Node-API, which never waits here:
  // the queues are unlimited.
  std::mutex mutex;
  std::array<Slot, static_cast<size_t>(EventKind::kCount)> slots;
  bool closed = false;
};

Slots& AllSlots() {
  static Slots* slots = new Slots();  // never destroyed: SDK threads may raise during static teardown
  return *slots;
}

const char* ResourceName(EventKind kind) {
  switch (kind) {
    case EventKind::ScreenLock: return "on screen lock event";
    case EventKind::HeartbeatLost: return "session heartbeat lost event";
    case EventKind::HeartbeatRecovered: return "session heartbeat recovered event";
    case EventKind::TargetWindowLost: return "target window exist event";
    case EventKind::CallEnd: return "on call end";
    case EventKind::StartSession: return "on start session";
    case EventKind::ReceiverDetected: return "start detect server";
    case EventKind::WindowList: return "get window list";
    case EventKind::VirtualMonitorAdded: return "async add virtual monitor";
    case EventKind::InitDone: return "on async init success";
    case EventKind::kCount: break;
  }
  return "";
}

class NumberPayload : public EventPayload {
 public:
  explicit NumberPayload(int value) : value_(value) {}
  napi_value ToScript(napi_env env) const override {
    napi_value result;
    ADDON_NAPI(napi_create_int32(env, value_, &result));
    return result;
  }

 private:
  int value_;
};

void ReleaseHold(napi_env env, EventKind kind) {
  Slots& all = AllSlots();
  std::lock_guard<std::mutex> lock(all.mutex);
  Slot& slot = all.slots[static_cast<size_t>(kind)];
  if (slot.holds > 0 && --slot.holds == 0 && slot.function != nullptr && !all.closed) {
    ADDON_NAPI(napi_unref_threadsafe_function(env, slot.function));
  }
}

// On the script thread. env is null when the engine discards queued events at shutdown.
void Deliver(napi_env env, napi_value callback, void* context, void* data) {
  std::unique_ptr<EventPayload> payload(static_cast<EventPayload*>(data));
  if (env == nullptr || callback == nullptr) return;
  const auto kind = static_cast<EventKind>(reinterpret_cast<intptr_t>(context));
  napi_value argument = payload->ToScript(env);
  napi_value receiver = Undefined(env);
  napi_value ignored;
  // A callback that throws leaves its exception pending: the engine reports it as uncaught, like any other.
  const napi_status status = napi_call_function(env, receiver, callback, 1, &argument, &ignored);
  if (status != napi_ok && status != napi_pending_exception) NapiFatal(__FILE__, __LINE__, "napi_call_function");
  ReleaseHold(env, kind);
}

void Teardown(void*) {
  Slots& all = AllSlots();
  std::lock_guard<std::mutex> lock(all.mutex);
  all.closed = true;
  for (Slot& slot : all.slots) slot.function = nullptr;  // the engine frees them itself
}

}  // namespace

void InstallEventTeardown(napi_env env) { ADDON_NAPI(napi_add_env_cleanup_hook(env, Teardown, nullptr)); }

void Subscribe(napi_env env, EventKind kind, napi_value callback, bool holdUntilDelivered) {
  napi_value name;
  ADDON_NAPI(napi_create_string_utf8(env, ResourceName(kind), NAPI_AUTO_LENGTH, &name));
  napi_threadsafe_function function;
  ADDON_NAPI(napi_create_threadsafe_function(env, callback, nullptr, name, 0, 1, nullptr, nullptr,
                                             reinterpret_cast<void*>(static_cast<intptr_t>(kind)), Deliver,
                                             &function));
  Slots& all = AllSlots();
  std::lock_guard<std::mutex> lock(all.mutex);
  Slot& slot = all.slots[static_cast<size_t>(kind)];
  // A session that stays open must not keep the script's process from ending.
  slot.holds = holdUntilDelivered ? 1 : 0;
  if (!holdUntilDelivered) ADDON_NAPI(napi_unref_threadsafe_function(env, function));
  // Raises hold the lock, so none is using the earlier function while it goes.
  if (slot.function != nullptr) ADDON_NAPI(napi_release_threadsafe_function(slot.function, napi_tsfn_release));
  slot.function = function;
}

bool Raise(EventKind kind, std::unique_ptr<EventPayload> payload) {
  Slots& all = AllSlots();
  std::lock_guard<std::mutex> lock(all.mutex);
  Slot& slot = all.slots[static_cast<size_t>(kind)];
  if (all.closed || slot.function == nullptr) return false;
  const napi_status status = napi_call_threadsafe_function(slot.function, payload.get(), napi_tsfn_blocking);
  if (status == napi_closing) {
    slot.function = nullptr;  // the engine is ending it; a second call would be refused outright
    return false;
  }
  if (status != napi_ok) NapiFatal(__FILE__, __LINE__, "napi_call_threadsafe_function");
  payload.release();  // Deliver owns it now
  return true;
}

bool RaiseNumber(EventKind kind, int value) { return Raise(kind, std::make_unique<NumberPayload>(value)); }

}  // namespace addon
