// The control endpoint's reading of URL-encoded parameters (query or form body).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/strell/form_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  strell::FormValues form;
  strell::ParseQuery(std::string_view(reinterpret_cast<const char*>(data), size), form);
  for (const char* name : {"action", "token", "openid"}) strell::FirstValue(form, name);
  return 0;
}
