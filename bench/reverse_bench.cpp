// Mouse datagrams per second that the reverse channel receives, decodes and injects (into a desktop that
// only records), against a bare UDP receive loop on the same port in the same run. The sender waits for
// a heartbeat answer after each batch, so the socket's buffer never overflows and every datagram counts.
// The channel logs through the real trace sink, configured as the casting host configures it (the shipped
// log.properties, INFO, a rolling file in a folder of the benchmark's own), then again with it at WARN.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "casting/host/log_location.h"
#include "casting/platform/zelog/zelog.h"
#include "casting/reverse/ovra_reverse_imp.h"
#include "casting/reverse/testing/fake_reverse_receiver.h"
#include "casting/reverse/testing/recording_desktop.h"

namespace {

constexpr int kBatches = 2000;
constexpr int kBatchSize = 64;
const char* const kDeviceId = "bench-pc";
const std::string kMouse =
    R"({"msg":"reverse","type":2,"x":0,"y":0,"dx":700,"dy":400,"seq":1,"view_width":1920,"view_height":1080})";

// Sends the batches, each followed by a heartbeat that must be answered; seconds taken.
double Drive(FakeReverseReceiver& receiver) {
  auto start = std::chrono::steady_clock::now();
  for (int batch = 0; batch < kBatches; ++batch) {
    for (int i = 0; i < kBatchSize; ++i) receiver.send(kMouse);
    if (!receiver.sync(kDeviceId)) {
      std::fprintf(stderr, "no heartbeat answer\n");
      std::exit(1);
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The baseline: receive on port 8192 and answer heartbeats, nothing else.
double BareLoop(FakeReverseReceiver& receiver, long& received) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(8192);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    std::perror("bind 8192");
    std::exit(1);
  }
  std::thread loop([fd, &received] {
    char buffer[4096];
    for (;;) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      ssize_t n = ::recvfrom(fd, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0 || std::strncmp(buffer, "stop", 4) == 0) return;
      ++received;
      if (std::strstr(buffer, "reverse_heartbeat") != nullptr) {
        std::string reply = Datagram(std::string(buffer, static_cast<size_t>(n)));
        ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
      }
    }
  });
  double seconds = Drive(receiver);
  receiver.send("stop");
  loop.join();
  ::close(fd);
  return seconds;
}

void Configure(const std::string& properties) {
  logModuleInitByConfigFileW(std::wstring(properties.begin(), properties.end()).c_str(), L"nexo_cm");
}

// The trace sink logs into a fresh folder as the host's would; the properties file's path is returned.
std::string ConfigureTraceSink(const std::string& folder) {
  const dravik::LogLocation location = dravik::PrepareLogLocation(folder.c_str(), STRELL_SOURCE_DIR "/casting/host");
  if (!location.ok || !dravik::PointPropertiesAtLogFile(location.directory)) {
    std::fprintf(stderr, "log folder: %s\n", location.error.c_str());
    std::exit(1);
  }
  const std::string properties = location.directory + dravik::kPropertiesName;
  Configure(properties);
  return properties;
}

// The same configuration with the category's level at WARN, where the channel writes no line per datagram.
void ConfigureWarnings(const std::string& properties) {
  std::ifstream in(properties);
  std::ostringstream text;
  for (std::string line; std::getline(in, line);) {
    text << (line.starts_with("log4j.logger.nexo_cm=") ? "log4j.logger.nexo_cm=WARN, nexo_cm" : line) << "\n";
  }
  const std::string warnings = properties + ".warn";
  std::ofstream(warnings) << text.str();
  Configure(warnings);
}

// Bytes in the log file and the ones it rolled over into.
std::uintmax_t LogBytes(const std::string& folder) {
  std::uintmax_t bytes = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.path().filename().string().starts_with(dravik::kLogFileName)) bytes += entry.file_size(ignored);
  }
  return bytes;
}

}  // namespace

int main() {
  char folder[] = "/tmp/bench-reverse-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string properties = ConfigureTraceSink(folder);
  FakeReverseReceiver receiver;
  long bareReceived = 0;
  const double bareSeconds = BareLoop(receiver, bareReceived);

  RecordingDesktop* desktop = nullptr;
  OvraReverseImp adapter([&desktop] {
    auto made = std::make_unique<RecordingDesktop>();
    desktop = made.get();
    return made;
  });
  if (!adapter.init(kDeviceId, "Bench", 1920, 1080, 0, nullptr) || !adapter.open()) return 1;
  adapter.registerToReceiver("127.0.0.1", receiver.port());
  receiver.receive();
  const double infoSeconds = Drive(receiver);
  const std::uintmax_t logBytes = LogBytes(folder);
  ConfigureWarnings(properties);
  const double warnSeconds = Drive(receiver);
  const size_t injected = desktop->sent().size();
  adapter.close();

  const double total = static_cast<double>(kBatches) * kBatchSize;
  const double bareRate = total / bareSeconds, infoRate = total / infoSeconds, warnRate = total / warnSeconds;
  std::printf("bare UDP receive loop: %.0f datagrams/s (%ld received)\n", bareRate, bareReceived);
  std::printf("reverse channel, trace sink at INFO (as shipped): %.0f datagrams/s, %.0f log bytes each\n", infoRate,
              static_cast<double>(logBytes) / total);
  std::printf("reverse channel, trace sink at WARN:              %.0f datagrams/s\n", warnRate);
  std::printf("ratio channel/bare: %.3f at INFO, %.3f at WARN\n", infoRate / bareRate, warnRate / bareRate);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return injected == 2 * static_cast<size_t>(total) ? 0 : 1;
}
