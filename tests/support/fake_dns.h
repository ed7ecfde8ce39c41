#pragma once
// Test support: a DNS server on 127.0.0.1 (UDP) with scripted names: some answered with an address
// at once or after a delay, some never answered, every other name refused with NXDOMAIN.
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace testsupport {

class FakeDns {
 public:
  struct Answer {
    std::string ipv4;                             // empty: the name is never answered
    std::chrono::milliseconds delay{0};
  };
  explicit FakeDns(std::map<std::string, Answer> names);
  ~FakeDns();
  FakeDns(const FakeDns&) = delete;

  // "127.0.0.1:PORT", the form the name-server setting takes.
  std::string Address() const;
  // Queries received so far for `name`.
  int Queries(const std::string& name) const;

 private:
  void serve();

  std::map<std::string, Answer> names_;
  int fd_ = -1;
  int port_ = 0;
  std::map<std::string, std::atomic<int>> queries_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testsupport
