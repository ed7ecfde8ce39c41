#pragma once
// The "/metrics" page on an address of its own, as both programs serve it.
#include <functional>
#include <memory>
#include <string>

#include "pkg/util/error.h"
#include "pkg/util/logger.h"

namespace metrics {

// Binds `address` (127.0.0.1 when it names no host) and answers "GET /metrics" with `page()` for the
// rest of the process, on threads of its own; any other path is not found. Fails, naming the
// metrics listener, when it cannot bind.
util::Error Serve(const std::string& address, std::function<std::string()> page, std::shared_ptr<util::Logger> log);

}  // namespace metrics
