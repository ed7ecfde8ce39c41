// Node-API calls that only fail when the engine itself is broken: the failure is reported on standard error and
// ends the process, since nothing sensible can follow. Script mistakes never come here (see script_args.h).
#pragma once

#include <node_api.h>

namespace addon {

[[noreturn]] void NapiFatal(const char* file, int line, const char* call);

}  // namespace addon

#define ADDON_NAPI(call)                                                 \
  do {                                                                   \
    if ((call) != napi_ok) ::addon::NapiFatal(__FILE__, __LINE__, #call); \
  } while (0)
