// The casting host's audio devices through libpulse: the default sink's mute and the capture sources.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Failure codes of SetDefaultSinkMute, one per step, as the host reports them.
namespace mute_result {
constexpr int Ok = 0, NoClient = -1, NoServer = -2, NoDefaultSink = -3, SinkNotFound = -4, MuteRefused = -5;
}

// Mutes or unmutes the default sink of `server` (null: the client's default server, $PULSE_SERVER included).
int SetDefaultSinkMute(bool mute, const char* server = nullptr);

struct Microphone {
  std::string name;         // the source's name, as a recorder opens it
  std::string description;  // what a person reads (the name when the source has none)
};

// The capture sources in the server's order, sink monitors left out; empty without a server.
std::vector<Microphone> ListMicrophones(const char* server = nullptr);

}  // namespace platform
