#pragma once
// The access token read from a file (--token-file), as systemd's credentials hand it over.
#include <string>

#include "pkg/util/error.h"

namespace strell {

// A token is short; a larger file is a mistake (or a device that never ends), not a token.
inline constexpr size_t kTokenFileLimit = 4096;

// The file's content without its trailing line end. Fails, naming the file but never its content,
// when it cannot be read, is no regular file (a FIFO or device could block or never end), is empty
// or holds more than kTokenFileLimit bytes.
util::Result<std::string> ReadTokenFile(const std::string& path);

}  // namespace strell
