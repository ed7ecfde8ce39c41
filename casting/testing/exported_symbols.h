// The names a shared library exports, as `nm -D --defined-only` lists them.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace casting_testing {

// Nothing when nm cannot be run or fails.
std::optional<std::set<std::string>> ExportedSymbols(const std::string& library);

}  // namespace casting_testing
