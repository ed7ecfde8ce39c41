#pragma once
// The command line an installed service is started with.
#include <string>
#include <vector>

#include "app/strell/options.h"

namespace strell {

// The flags that give a service run `options`, the token read from `tokenFile`: the service's
// configuration can be read by any user of the machine, so the token is never on its command line.
std::vector<std::string> ServiceArguments(const StrellOptions& options, const std::string& tokenFile);

// One argument quoted so that a Windows program's parsing of its command line gives it back
// unchanged (backslashes are literal except before a double quote).
std::string QuoteWindowsArgument(const std::string& arg);

// The arguments quoted and joined by blanks.
std::string WindowsCommandLine(const std::vector<std::string>& args);

}  // namespace strell
