#pragma once
// The control endpoint through which the desktop front end asks for status, hands over a new token
// or makes the client exit.
#include <memory>

#include "pkg/socks/local_config.h"

namespace strell {

// Serves "/signal" (and the diagnostics pages) on conf->CtlAddr until the server fails; returns the
// failure.
util::Error ServeControl(std::shared_ptr<socks::LocalConfig> conf);

}  // namespace strell
