#pragma once
// For tests: setting and clearing environment variables on POSIX and on Windows, whose C runtime
// has no setenv (its _putenv_s with an empty value removes the variable).
#include <cstdlib>

namespace util::testing {

inline int SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  return _putenv_s(name, value);
#else
  return setenv(name, value, 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace util::testing
