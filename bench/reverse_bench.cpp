// Mouse datagrams per second that the reverse channel receives, decodes and injects (into a desktop that
// only records), against a bare UDP receive loop on the same port in the same run. The sender waits for
// a heartbeat answer after each batch, so the socket's buffer never overflows and every datagram counts.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "casting/reverse/ovra_reverse_imp.h"
#include "casting/reverse/testing/fake_reverse_receiver.h"
#include "casting/reverse/testing/recording_desktop.h"

namespace {

constexpr int kBatches = 400;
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

}  // namespace

int main() {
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
  const double channelSeconds = Drive(receiver);
  const size_t injected = desktop->sent().size();
  adapter.close();

  const double total = static_cast<double>(kBatches) * kBatchSize;
  const double bareRate = total / bareSeconds, channelRate = total / channelSeconds;
  std::printf("bare UDP receive loop: %.0f datagrams/s (%ld received)\n", bareRate, bareReceived);
  std::printf("reverse channel:       %.0f datagrams/s (%zu injected)\n", channelRate, injected);
  std::printf("ratio channel/bare:    %.3f\n", channelRate / bareRate);
  return injected == static_cast<size_t>(total) ? 0 : 1;
}
