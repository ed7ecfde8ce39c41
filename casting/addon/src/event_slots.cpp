#include "casting/addon/src/event_slots.h"

#include <array>
#include <mutex>

#include "casting/addon/src/napi_check.h"
#include "casting/addon/src/script_args.h"

namespace addon {
namespace {

// One subscription's thread-safe function, and whether it keeps the process alive until its next delivery.
// Owned by the function: freed by its finaliser. Read and written on the script thread only.
struct Subscription {
  napi_threadsafe_function function = nullptr;
  bool holding = false;
};

struct Slots {
  // Guards every slot and `closed`. A raise holds it across the call into Node-API, which never waits here:
  // the queues are unlimited.
  std::mutex mutex;
  std::array<napi_threadsafe_function, static_cast<size_t>(EventKind::kCount)> functions{};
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

// On the script thread. env is null when the engine discards queued events at shutdown.
void Deliver(napi_env env, napi_value callback, void* context, void* data) {
  std::unique_ptr<EventPayload> payload(static_cast<EventPayload*>(data));
  if (env == nullptr || callback == nullptr) return;
  auto* subscription = static_cast<Subscription*>(context);
  napi_value argument = payload->ToScript(env);
  napi_value receiver = Undefined(env);
  napi_value ignored;
  // A callback that throws leaves its exception pending: the engine reports it as uncaught, like any other.
  const napi_status status = napi_call_function(env, receiver, callback, 1, &argument, &ignored);
  if (status != napi_ok && status != napi_pending_exception) NapiFatal(__FILE__, __LINE__, "napi_call_function");
  if (subscription->holding) {
    subscription->holding = false;
    ADDON_NAPI(napi_unref_threadsafe_function(env, subscription->function));
  }
}

void Forget(napi_env, void* data, void*) { delete static_cast<Subscription*>(data); }

void Teardown(void*) {
  Slots& all = AllSlots();
  std::lock_guard<std::mutex> lock(all.mutex);
  all.closed = true;
  all.functions.fill(nullptr);  // the engine frees them itself
}

}  // namespace

void InstallEventTeardown(napi_env env) { ADDON_NAPI(napi_add_env_cleanup_hook(env, Teardown, nullptr)); }

void Subscribe(napi_env env, EventKind kind, napi_value callback, bool holdUntilDelivered) {
  napi_value name;
  ADDON_NAPI(napi_create_string_utf8(env, ResourceName(kind), NAPI_AUTO_LENGTH, &name));
  auto* subscription = new Subscription{nullptr, holdUntilDelivered};
  napi_threadsafe_function function;
  ADDON_NAPI(napi_create_threadsafe_function(env, callback, nullptr, name, 0, 1, subscription, Forget, subscription,
                                             Deliver, &function));
  subscription->function = function;
  // A session that stays open must not keep the script's process from ending.
  if (!holdUntilDelivered) ADDON_NAPI(napi_unref_threadsafe_function(env, function));
  Slots& all = AllSlots();
  std::lock_guard<std::mutex> lock(all.mutex);
  napi_threadsafe_function& slot = all.functions[static_cast<size_t>(kind)];
  // Raises hold the lock, so none is using the earlier function while it goes.
  if (slot != nullptr) ADDON_NAPI(napi_release_threadsafe_function(slot, napi_tsfn_release));
  slot = function;
}

bool Raise(EventKind kind, std::unique_ptr<EventPayload> payload) {
  Slots& all = AllSlots();
  std::lock_guard<std::mutex> lock(all.mutex);
  napi_threadsafe_function& slot = all.functions[static_cast<size_t>(kind)];
  if (all.closed || slot == nullptr) return false;
  const napi_status status = napi_call_threadsafe_function(slot, payload.get(), napi_tsfn_blocking);
  if (status == napi_closing) {
    slot = nullptr;  // the engine is ending it; a second call would be refused outright
    return false;
  }
  if (status != napi_ok) NapiFatal(__FILE__, __LINE__, "napi_call_threadsafe_function");
  payload.release();  // Deliver owns it now
  return true;
}

bool RaiseNumber(EventKind kind, int value) { return Raise(kind, std::make_unique<NumberPayload>(value)); }

}  // namespace addon
