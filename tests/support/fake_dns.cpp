/*
 * Answers DNS queries over UDP from one thread that both receives them and sends the replies when
 * they fall due. A query is parsed, counted, turned into a reply by editing a copy of its own
 * bytes, and queued with a due time, so a slow name does not hold up the others. The names are
 * fixed before the thread starts; the counters and the stop flag are atomic because other threads
 * use them meanwhile.
 */
#include "tests/support/fake_dns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kTypeA = 1;

struct Pending {
  Clock::time_point due;
  std::string reply;
  sockaddr_in to;
};

// The question's name as dotted text and the offset just past its type and class; 0 when malformed.
size_t parseQuestion(const std::string& q, std::string& name, uint16_t& type) {
  // The question follows the 12-byte DNS header.
  size_t at = 12;
  while (at < q.size() && q[at] != 0) {
    size_t len = static_cast<uint8_t>(q[at]);
    // A label has at most 63 bytes; higher length values include compression pointers, which are
    // refused here.
    if (len > 63 || at + 1 + len > q.size()) return 0;
    if (!name.empty()) name += '.';
    name.append(q, at + 1, len);
    at += 1 + len;
  }
  // Room is needed for the closing zero, two bytes of type and two of class. For a.bc the labels
  // fill bytes 12 to 16 and the zero is at 17, so 22 is returned.
  if (at + 5 > q.size()) return 0;
  type = static_cast<uint16_t>(static_cast<uint8_t>(q[at + 1]) << 8 | static_cast<uint8_t>(q[at + 2]));
  return at + 5;
}

}  // namespace

FakeDns::FakeDns(std::map<std::string, Answer> names) : names_(std::move(names)) {
  // Creating every counter before the thread runs keeps the map's shape fixed, so Queries() can
  // search it while serve() counts.
  for (const auto& [name, answer] : names_) queries_[name] = 0;
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("fake DNS: cannot bind");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeDns::~FakeDns() {
  stop_ = true;
  thread_.join();
  close(fd_);
}

std::string FakeDns::Address() const { return "127.0.0.1:" + std::to_string(port_); }

int FakeDns::Queries(const std::string& name) const {
  auto it = queries_.find(name);
  return it == queries_.end() ? 0 : it->second.load();
}

void FakeDns::serve() {
  std::vector<Pending> pending;
  while (!stop_) {
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->due > Clock::now()) {
        ++it;
        continue;
      }
      sendto(fd_, it->reply.data(), it->reply.size(), 0, reinterpret_cast<const sockaddr*>(&it->to), sizeof it->to);
      it = pending.erase(it);
    }
    pollfd p{fd_, POLLIN, 0};
    // The 10 ms limit bounds how late a queued reply leaves and how long the destructor waits when
    // no query arrives.
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[512];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 12) continue;
    std::string query(buf, static_cast<size_t>(n)), name;
    uint16_t type = 0;
    size_t end = parseQuestion(query, name, type);
    if (end == 0) continue;
    auto known = names_.find(name);
    // Counted before the check below, so unanswered queries and repeats show up in Queries() too.
    if (known != names_.end()) ++queries_[name];
    if (known != names_.end() && known->second.ipv4.empty()) continue;  // never answered

    // Header: same id, a response to a recursive query, one question, at most one answer.
    std::string reply = query.substr(0, end);
    // A known name asked for another type, such as AAAA, gets a success reply with no records, not
    // NXDOMAIN.
    bool withAddress = known != names_.end() && type == kTypeA;
    reply[2] = static_cast<char>(0x81);
    reply[3] = static_cast<char>(known == names_.end() ? 0x83 : 0x80);  // NXDOMAIN for unknown names
    reply[6] = 0;
    reply[7] = withAddress ? 1 : 0;
    // Authority and additional counts become zero because the cut at `end` dropped any such
    // records, an EDNS one for example.
    for (int i = 8; i < 12; ++i) reply[i] = 0;
    if (withAddress) {
      in_addr a{};
      inet_pton(AF_INET, known->second.ipv4.c_str(), &a);
      // Name by pointer to the question, type A, class IN, TTL 60, four bytes of address.
      reply += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 12);
      reply.append(reinterpret_cast<const char*>(&a), 4);
    }
    auto delay = known == names_.end() ? std::chrono::milliseconds(0) : known->second.delay;
    pending.push_back({Clock::now() + delay, reply, from});
  }
}

}  // namespace testsupport
