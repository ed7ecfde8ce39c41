// The TCP connection a run sends its video over, made by the pipeline itself rather than by a GStreamer sink so
// that neither the connect nor a later send can wait on the receiver for longer than a limit of ours.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace pipra {

// Connects to `host`:`port` within `limit`; every later send that makes no progress for `limit` fails, so a
// receiver that stops reading ends the run instead of holding its thread. Null with `error` set on failure.
GSocketConnection* ConnectTcp(const std::string& host, uint16_t port, std::chrono::seconds limit, std::string& error);

}  // namespace pipra
