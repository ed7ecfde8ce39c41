// The module's registration: the script methods defined one by one on the exports object.
#include <node_api.h>

#include <cstdio>
#include <cstdlib>

#include "casting/addon/src/event_slots.h"
#include "casting/addon/src/methods.h"

namespace addon {
namespace {

struct MethodEntry {
  const char* name;
  napi_callback function;
};

constexpr MethodEntry kMethods[] = {
#define ADDON_METHOD_ENTRY(name) {#name, methods::name},
    ADDON_METHODS(ADDON_METHOD_ENTRY)
#undef ADDON_METHOD_ENTRY
};
static_assert(std::size(kMethods) == 48);

// A definition that fails leaves the front end without a method it relies on: the process ends.
void Define(napi_env env, napi_value exports, const MethodEntry& method) {
  napi_value function;
  if (napi_create_function(env, method.name, NAPI_AUTO_LENGTH, method.function, nullptr, &function) != napi_ok ||
      napi_set_named_property(env, exports, method.name, function) != napi_ok) {
    std::fprintf(stderr, "[Err] %s:%d: %s\n", __FILE__, __LINE__, method.name);
    std::fflush(stderr);
    std::_Exit(1);
  }
}

napi_value Init(napi_env env, napi_value exports) {
  InstallEventTeardown(env);
  for (const MethodEntry& method : kMethods) Define(env, exports, method);
  return exports;
}

}  // namespace
}  // namespace addon

NAPI_MODULE(ovra_project_addon, addon::Init)
