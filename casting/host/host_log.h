// The casting host's log line: Zelog with the host's "file:line (function) " prefix.
#pragma once

#include "zelog/zelog.h"

// Levels: 2 error, 3 warning, 4 information, 5 debug.
#define HOST_LOG(level, fmt, ...) \
  trace((level), "%s:%d (%s) " fmt, __FILE_NAME__, __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__)
