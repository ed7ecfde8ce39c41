#include "casting/addon/src/script_args.h"

#include <vector>

#include "casting/addon/src/napi_check.h"

namespace addon {

ScriptArgs::ScriptArgs(napi_env env, napi_callback_info info, const char* method) : env_(env), method_(method) {
  ADDON_NAPI(napi_get_cb_info(env, info, &count_, argv_, nullptr, nullptr));
}

napi_value ScriptArgs::Typed(size_t index, napi_valuetype type, const char* name, const char* what) {
  if (!ok_) return nullptr;
  napi_valuetype actual = napi_undefined;
  if (index < count_) ADDON_NAPI(napi_typeof(env_, argv_[index], &actual));
  if (index < count_ && actual == type) return argv_[index];
  ok_ = false;
  const std::string message = std::string(method_) + ": argument " + std::to_string(index + 1) + " (" + name +
                              ") must be " + what;
  ADDON_NAPI(napi_throw_type_error(env_, nullptr, message.c_str()));
  return nullptr;
}

std::string ScriptArgs::Text(size_t index, size_t bufferSize, const char* name) {
  napi_value value = Typed(index, napi_string, name, "a string");
  if (value == nullptr) return "";
  std::vector<char> buffer(bufferSize);
  size_t length = 0;
  ADDON_NAPI(napi_get_value_string_utf8(env_, value, buffer.data(), buffer.size(), &length));
  return std::string(buffer.data(), length);
}

int32_t ScriptArgs::Int(size_t index, const char* name) {
  napi_value value = Typed(index, napi_number, name, "a number");
  int32_t result = 0;
  if (value != nullptr) ADDON_NAPI(napi_get_value_int32(env_, value, &result));
  return result;
}

bool ScriptArgs::Flag(size_t index, const char* name) {
  napi_value value = Typed(index, napi_boolean, name, "a boolean");
  bool result = false;
  if (value != nullptr) ADDON_NAPI(napi_get_value_bool(env_, value, &result));
  return result;
}

napi_value ScriptArgs::Function(size_t index, const char* name) {
  return Typed(index, napi_function, name, "a function");
}

napi_value Number(napi_env env, int32_t value) {
  napi_value result;
  ADDON_NAPI(napi_create_int32(env, value, &result));
  return result;
}

napi_value Text(napi_env env, const char* text) {
  napi_value result;
  ADDON_NAPI(napi_create_string_utf8(env, text != nullptr ? text : "", NAPI_AUTO_LENGTH, &result));
  return result;
}

napi_value Undefined(napi_env env) {
  napi_value result;
  ADDON_NAPI(napi_get_undefined(env, &result));
  return result;
}

}  // namespace addon
