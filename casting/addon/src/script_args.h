// Reading a method's script arguments. A missing argument or one of the wrong type raises a TypeError that
// names the method and the argument; the method then returns at once without touching the SDK.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace addon {

class ScriptArgs {
 public:
  static constexpr size_t kMaxArgs = 10;

  ScriptArgs(napi_env env, napi_callback_info info, const char* method);

  // UTF-8 text cut to at most bufferSize - 1 bytes, never inside a character. On Linux the "ANSI code page"
  // the SDK expects is UTF-8, so the text goes on unconverted.
  std::string Text(size_t index, size_t bufferSize, const char* name);
  // A number as a signed 32-bit integer: the low 32 bits of its integer part; NaN and infinities read as 0.
  int32_t Int(size_t index, const char* name);
  bool Flag(size_t index, const char* name);
  napi_value Function(size_t index, const char* name);

  // False once an argument was refused: a TypeError is pending and the method must return.
  bool ok() const { return ok_; }
  napi_env env() const { return env_; }

 private:
  // The argument when it has the type, else raises the TypeError (once) and returns null.
  napi_value Typed(size_t index, napi_valuetype type, const char* name, const char* what);

  napi_env env_;
  const char* method_;
  size_t count_ = kMaxArgs;
  napi_value argv_[kMaxArgs] = {};
  bool ok_ = true;
};

// Results for the script.
napi_value Number(napi_env env, int32_t value);
napi_value Text(napi_env env, const char* text);
napi_value Undefined(napi_env env);

}  // namespace addon
