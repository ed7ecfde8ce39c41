/*
 * Runs nm through a shell and keeps the third column of each line; a name listed twice appears
 * once in the set.
 */
#include "casting/testing/exported_symbols.h"

#include <cstdio>
#include <sstream>

namespace casting_testing {

std::optional<std::set<std::string>> ExportedSymbols(const std::string& library) {
  FILE* nm = popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
  if (nm == nullptr) return std::nullopt;
  std::set<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    symbols.insert(name);
  }
  // The exit status comes last, so names already read are dropped when nm fails.
  if (pclose(nm) != 0) return std::nullopt;
  return symbols;
}

}  // namespace casting_testing
