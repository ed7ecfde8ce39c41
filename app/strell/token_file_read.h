#pragma once
// Reading the token file, the platform's part: the file must be a regular one (a FIFO or a device
// could hold the start for ever), read whole up to `limit` bytes.
#include <cstddef>
#include <string>

#include "pkg/util/error.h"

namespace strell {

// At most `limit` bytes of the file at `path`; the error's text is the reason alone.
util::Result<std::string> ReadTokenBytes(const std::string& path, size_t limit);

}  // namespace strell
