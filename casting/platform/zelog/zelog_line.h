// One trace line with the casting host's "file:line (function) " prefix.
#pragma once

#include "casting/platform/zelog/zelog.h"

#define ZELOG_LINE(level, fmt, ...) \
  trace((level), "%s:%d (%s) " fmt, __FILE_NAME__, __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__)
