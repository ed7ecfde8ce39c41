#include "tools/ovra_send/sender_run.h"

#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ovra_sender.h"
#include "tools/ovra_send/cast_keys.h"
#include "tools/ovra_send/event_log.h"
#include "tools/ovra_send/receiver_lookup.h"
#include "tools/ovra_send/reverse_input.h"
#include "tools/ovra_send/start_encoding.h"

namespace ovra_send {
namespace {

// The receiver's hang-up; every other end of a running session is a failure.
constexpr int kReceiverHungUp = 2;
// Fault-tolerance bits offered as the receiver's: heartbeats always, UDP control and media when asked.
constexpr int kTcpBits = 0x13;
constexpr int kUdpBits = 0x1f;
constexpr int kAnyResolution = 0;  // 1920 x 1080
constexpr long kPassPause = 200;   // ms between discovery passes
// How long a stop waits for the session to report its end (it does once "hangup" is handed to the
// connection), and what it then leaves the connection to send it before the process ends.
constexpr auto kHangupWait = std::chrono::seconds(1);
constexpr auto kHangupFlush = std::chrono::milliseconds(100);

std::atomic<bool> callEnded{false};
std::atomic<int> callEndCode{0};
std::atomic<OvraHandle> castSender{nullptr};

// How the sender says the last login, start or session ended.
OvraLastEnd LastEnd(OvraHandle sender) {
  OvraLastEnd end{};
  if (sender == nullptr || OvraGetLastEnd(sender, &end) != 0) std::snprintf(end.text, sizeof end.text, "no reason given");
  end.text[sizeof end.text - 1] = '\0';
  return end;
}

void OnServerDetected(const void* record) { KeepDiscoveredReceiver(record); }
void OnCallEnd(int code) {
  // The end of a session this side hung up on keeps the reason given when it was ended: shown with its code only.
  const OvraLastEnd end = LastEnd(castSender);
  PrintEvent("call end " + std::to_string(code) + (end.code == code ? std::string(" (") + end.text + ")" : ""));
  callEndCode = code;
  callEnded = true;
}
void OnSessionNotify(int value) { PrintEvent("session notify " + std::to_string(value)); }
void OnScreenLock(int locked) { PrintEvent(locked ? "screen locked" : "screen unlocked"); }
void OnWindowList(intptr_t, int* count) { PrintEvent("window list " + std::to_string(count ? *count : 0)); }
int OnHeartbeatLost(int lost) {
  PrintEvent("heartbeat lost " + std::to_string(lost));
  return 0;  // the session's own limit decides
}
void OnHeartbeatRecovered() { PrintEvent("heartbeat recovered"); }
void OnTargetWindowLost() { PrintEvent("target window lost"); }

OvraHandle CreateSender(const OvraCallbacks* callbacks, bool udp) {
  OvraCreatePara para{};
  para.callbacks = callbacks;
  para.logDir = "";  // the library's own folder
  para.deviceName = "ovra-send";
  para.weakNetFt = udp;
  para.heartbeatInterval = 2;
  para.heartbeatLostWarn = 2;
  para.heartbeatLostMax = 15;
  return OvraCreateDravikIntfEx(&para);
}

// Waits for SIGINT or SIGTERM (blocked by the caller) for at most `millis`; the signal, or 0.
int WaitForSignal(long millis) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  const timespec limit{millis / 1000, (millis % 1000) * 1000000};
  const int signal = sigtimedwait(&set, nullptr, &limit);
  return signal > 0 ? signal : 0;
}

// Lines typed while casting. Reading stops at the end of input; a line longer than any command is dropped.
class StdinLines {
 public:
  bool open() const { return open_; }
  void readAvailable() {
    char chunk[512];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) open_ = false;
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (chunk[i] == '\n') {
        if (!overlong_) lines_.push_back(partial_);
        partial_.clear();
        overlong_ = false;
      } else if (partial_.size() < kMaxLine) {
        partial_ += chunk[i];
      } else if (!overlong_) {
        overlong_ = true;
        std::fprintf(stderr, "ovra-send: a line of over %zu characters is ignored\n", kMaxLine);
      }
    }
  }
  std::vector<std::string> take() { return std::exchange(lines_, {}); }

 private:
  static constexpr size_t kMaxLine = 200;
  bool open_ = true;
  bool overlong_ = false;
  std::string partial_;
  std::vector<std::string> lines_;
};

// Waits up to `millis` for SIGINT/SIGTERM (blocked by the caller) or typed input; the signal, or 0.
int WaitForSignalOrInput(StdinLines& input, int millis) {
  static const int signals = [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return signalfd(-1, &set, SFD_CLOEXEC);
  }();
  pollfd fds[2] = {{signals, POLLIN, 0}, {input.open() ? STDIN_FILENO : -1, POLLIN, 0}};
  if (poll(fds, 2, millis) <= 0) return 0;
  if (fds[1].revents != 0) input.readAvailable();
  if (fds[0].revents == 0) return 0;
  signalfd_siginfo info{};
  return read(signals, &info, sizeof info) == sizeof info ? static_cast<int>(info.ssi_signo) : 0;
}

}  // namespace

int RunDiscover(const DiscoverCommand& command) {
  static const OvraCallbacks callbacks{OnServerDetected, OnCallEnd,       OnSessionNotify,      OnScreenLock,
                                       OnWindowList,     OnHeartbeatLost, OnHeartbeatRecovered, OnTargetWindowLost};
  OvraHandle sender = CreateSender(&callbacks, false);
  if (sender == nullptr) {
    std::fprintf(stderr, "ovra-send: the sender cannot start (see its log folder)\n");
    return kExitError;
  }
  // One browse pass lasts until the network has been quiet for a second; passes repeat until the time is up,
  // so receivers that appear meanwhile are listed too.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(command.seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const int started = OvraStartServerDetecting(sender); started != 0) {
      std::fprintf(stderr, "ovra-send: %s\n", DiscoveryFailure(started).c_str());
      return kExitError;
    }
    if (WaitForSignal(kPassPause) != 0) break;
  }
  OvraStopServerDetecting(sender);

  const std::vector<OvraReceiverRecord> receivers = DiscoveredReceivers();
  if (command.json) {
    Json::Value list(Json::arrayValue);
    for (const auto& r : receivers) {
      Json::Value entry;
      entry["name"] = RecordText(r.name);
      entry["ip"] = RecordText(r.ip);
      entry["port"] = r.port;
      entry["ft"] = r.ft;
      entry["max_resolution"] = r.maxResolution;
      entry["max_framerate"] = r.maxFramerate;
      list.append(entry);
    }
    std::printf("%s", Json::FastWriter().write(list).c_str());
  } else {
    std::printf("%-40s %-15s %5s %4s\n", "NAME", "IP", "PORT", "FT");
    for (const auto& r : receivers) {
      std::printf("%-40s %-15s %5u %4d\n", RecordText(r.name).c_str(), RecordText(r.ip).c_str(), r.port, r.ft);
    }
  }
  return kExitClean;
}

int RunCast(CastCommand command) {
  static const OvraCallbacks callbacks{OnServerDetected, OnCallEnd,       OnSessionNotify,      OnScreenLock,
                                       OnWindowList,     OnHeartbeatLost, OnHeartbeatRecovered, OnTargetWindowLost};
  OvraHandle sender = CreateSender(&callbacks, command.udp);
  if (sender == nullptr) {
    std::fprintf(stderr, "ovra-send: the sender cannot start (see its log folder)\n");
    return kExitError;
  }
  if (command.screen && OvraSetScreen(sender, *command.screen) != 0) {
    std::fprintf(stderr, "ovra-send: there is no screen %d\n", *command.screen);
    return kExitError;
  }
  if (command.window && OvraSelectWindow(sender, static_cast<int>(*command.window)) != 0) {
    std::fprintf(stderr, "ovra-send: window %ld cannot be cast\n", static_cast<long>(*command.window));
    return kExitError;
  }

  castSender = sender;
  if (!ResolveReceiverName(sender, command) || !ApplyStartEncoding(sender, command)) return kExitError;
  const std::string receiver = command.ip + ":" + std::to_string(command.port);
  PrintEvent("logging in to " + receiver + (command.udp ? " over UDP" : " over TCP"));
  const int limits[] = {command.udp ? kUdpBits : kTcpBits, kAnyResolution};
  const int login = OvraLogin(sender, command.ip.c_str(), command.port, command.pin.c_str(), command.name.c_str(),
                              "", limits);
  if (login != 0) {
    // Where the attempt ended decides, not the code: a receiver may answer with any code at all.
    const OvraLastEnd end = LastEnd(sender);
    const bool refused = end.byReceiver != 0;
    std::fprintf(stderr, "ovra-send: %s %s (%d): %s\n", receiver.c_str(),
                 refused ? "refused the login" : "cannot be reached", login, end.text);
    return refused ? kExitRefused : kExitError;
  }
  PrintEvent("logged in");
  const int mirror = OvraStartMirror(sender);
  if (mirror != 0) {
    // The sender has hung up already; the hang-up needs a moment to leave before the process ends.
    PrintEvent(LastEnd(sender).text);
    std::this_thread::sleep_for(kHangupFlush);
    std::fprintf(stderr, "ovra-send: mirroring cannot start (%d)\n", mirror);
    return kExitError;
  }
  PrintEvent("mirroring");
  const ReverseInput reverseInput(sender, command);  // closed when the cast ends, however it ends
  if (reverseInput.failed()) return kExitError;

  if (isatty(STDIN_FILENO)) std::fputs(kCastKeysHelp, stdout);
  StdinLines input;
  for (;;) {
    const int signal = WaitForSignalOrInput(input, 100);
    for (const std::string& line : input.take()) RunCastKey(sender, ParseCastKey(line));
    if (signal != 0) {
      PrintEvent(std::string("interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
      OvraStopMirror(sender);  // hangs up
      // The process ends right after this: the "hangup" must have left first, or the receiver only
      // learns of the end from missing heartbeats.
      const auto limit = std::chrono::steady_clock::now() + kHangupWait;
      while (!callEnded && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(kHangupFlush);
      PrintEvent("stopped");
      return kExitClean;
    }
    if (callEnded) {
      const OvraLastEnd end = LastEnd(sender);
      OvraStopMirror(sender);
      if (end.code == kReceiverHungUp && end.byReceiver) return kExitClean;
      std::fprintf(stderr, "ovra-send: the session with %s ended (%d): %s\n", receiver.c_str(), int(callEndCode),
                   end.text);
      std::this_thread::sleep_for(kHangupFlush);  // a hang-up of ours, if any, leaves first
      return kExitError;
    }
  }
}

}  // namespace ovra_send
