// The addon's own console log: every line at level 5 on standard output, "[time] [LEVEL]:file(line): text".
#pragma once

namespace addon {

constexpr int kAddonLogLevel = 5;

void AddonLogPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace addon

#define ADDON_LOG(fmt, ...) \
  ::addon::AddonLogPrint(::addon::kAddonLogLevel, "%s(%d): " fmt, __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
