// The trace sink every casting library logs through: three plain C functions exported by libZelog.so.
#pragma once

#include <cstdarg>
#include <cwchar>

#if defined(ZELOG_BUILD)
#define ZELOG_API __attribute__((visibility("default")))
#else
#define ZELOG_API
#endif

extern "C" {
// Levels: 2 error, 3 warning, 4 information, 5 debug. Before configuration messages go to standard error.
ZELOG_API void trace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
ZELOG_API void trace_fun(unsigned level, const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));
// Reads the log4j-style properties file at `configPath` and logs through the logger named `category`.
ZELOG_API void logModuleInitByConfigFileW(const wchar_t* configPath, const wchar_t* category);
}
