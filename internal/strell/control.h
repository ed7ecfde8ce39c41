#pragma once
// The control endpoint through which the desktop front end asks for status, hands over a new token
// or makes the client exit.
#include <functional>
#include <memory>

#include "pkg/socks/local_config.h"

namespace strell {

// Serves "/signal" (and the diagnostics pages) on conf->CtlAddr until the server fails; returns the
// failure. `listening`, when given, is called once the address is bound.
util::Error ServeControl(std::shared_ptr<socks::LocalConfig> conf, const std::function<void()>& listening = {});

}  // namespace strell
