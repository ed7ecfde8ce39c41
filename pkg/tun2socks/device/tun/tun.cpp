#include "pkg/tun2socks/device/tun/tun.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tun {

namespace {
// The virtio-net header before each packet (IFF_VNET_HDR), in the host's byte order; the kernel's own
// declaration of it is not valid C++.
struct VnetHeader {
  uint8_t flags, gsoType;
  uint16_t headerLength, gsoSize, checksumStart, checksumOffset;
};
static_assert(sizeof(VnetHeader) == 10);
constexpr uint8_t kNeedsChecksum = 1;

util::Error sysError() { return util::Error::New(std::strerror(errno)); }
const util::Error ErrClosed = util::Error::New("file already closed");

// The kernel queues what applications send towards the adapter (mostly acknowledgements of captured
// downloads) until we read it; its default of 500 packets overflows under bulk flows, and every lost
// acknowledgement at the end of a window costs a retransmission timeout. A failure only keeps the default.
void raiseTxQueue(ifreq ifr) {
  constexpr int kTxQueuePackets = 10000;
  int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return;
  ifr.ifr_qlen = kTxQueuePackets;
  [[maybe_unused]] int rc = ::ioctl(sock, SIOCSIFTXQLEN, &ifr);
  ::close(sock);
}
}  // namespace

util::Result<std::unique_ptr<device::Device>> Open(const std::string& name, uint32_t mtu) {
  using R = util::Result<std::unique_ptr<device::Device>>;
  auto fail = [](const util::Error& cause) {
    auto inner = util::Error::Wrap(cause, "Error creating interface: ");
    return R{nullptr, util::Error::Wrap(inner, "create tun: ")};
  };
  int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(sysError());
  ifreq ifr{};
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI | IFF_VNET_HDR;
  if (name.size() >= IFNAMSIZ) {
    ::close(fd);
    return fail(util::Error::New(std::strerror(EINVAL)));
  }
  std::memcpy(ifr.ifr_name, name.c_str(), name.size());
  if (::ioctl(fd, TUNSETIFF, &ifr) < 0) {
    auto err = sysError();
    ::close(fd);
    return fail(err);
  }
  raiseTxQueue(ifr);
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    auto err = sysError();
    ::close(fd);
    return fail(err);
  }
  uint32_t inForce = mtu > 0 ? mtu : DefaultMTU;
  return R{std::unique_ptr<device::Device>(new TUN(fd, wake, name, inForce)), {}};
}

TUN::TUN(int fd, int wake, std::string name, uint32_t mtu)
    : rwbased::Endpoint(this, mtu), fd_(fd), wake_(wake), name_(std::move(name)) {}

TUN::~TUN() {
  Close();
  Join();
}

bool TUN::enter() {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  ++busy_;
  return true;
}

void TUN::leave() {
  std::lock_guard lock(mu_);
  if (--busy_ == 0) idle_.notify_all();
}

util::Result<size_t> TUN::Read(std::span<uint8_t> packet) {
  if (!enter()) return {0, ErrClosed};
  util::Result<size_t> result;
  VnetHeader header;  // no offload is enabled: the kernel sends whole packets with complete checksums
  iovec parts[2] = {{&header, sizeof header}, {packet.data(), packet.size()}};
  for (;;) {
    ssize_t n = ::readv(fd_, parts, 2);
    if (n >= 0) {
      result.value = n > ssize_t{sizeof header} ? static_cast<size_t>(n) - sizeof header : 0;
      break;
    }
    if (errno != EAGAIN && errno != EINTR) {
      result.err = util::Error::Format("Read failed: %s", std::strerror(errno));
      break;
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    ::poll(fds, 2, -1);
    if (fds[1].revents) {
      result.err = ErrClosed;
      break;
    }
  }
  leave();
  return result;
}

util::Result<size_t> TUN::Write(std::span<const uint8_t> packet) {
  const VnetHeader whole{};
  return write(&whole, packet);
}

util::Error TUN::WritePartialChecksum(std::span<const uint8_t> packet) {
  if (packet.size() < 20 || (packet[0] >> 4) != 4 || (packet[9] != IPPROTO_TCP && packet[9] != IPPROTO_UDP))
    return util::Error::New("partial checksum: not an IPv4 TCP or UDP packet");
  VnetHeader partial{};
  partial.flags = kNeedsChecksum;
  partial.checksumStart = static_cast<uint16_t>((packet[0] & 0x0F) * 4);
  partial.checksumOffset = packet[9] == IPPROTO_TCP ? 16 : 6;
  if (write(&partial, packet).err) return device::ErrInvalidEndpointState;
  return {};
}

util::Result<size_t> TUN::write(const void* header, std::span<const uint8_t> packet) {
  if (!enter()) return {0, ErrClosed};
  util::Result<size_t> result;
  iovec parts[2] = {{const_cast<void*>(header), sizeof(VnetHeader)},
                    {const_cast<uint8_t*>(packet.data()), packet.size()}};
  ssize_t n = ::writev(fd_, parts, 2);
  if (n >= 0) {
    result.value = n > ssize_t{sizeof(VnetHeader)} ? static_cast<size_t>(n) - sizeof(VnetHeader) : 0;
  } else if (errno != EAGAIN && errno != ENOBUFS) {
    result.err = util::Error::Format("Write failed: %s", std::strerror(errno));
  }
  leave();
  return result;
}

void TUN::Close() {
  std::unique_lock lock(mu_);
  if (closed_) return;
  closed_ = true;
  uint64_t one = 1;
  [[maybe_unused]] auto w = ::write(wake_, &one, sizeof one);
  idle_.wait(lock, [this] { return busy_ == 0; });
  ::close(fd_);
  ::close(wake_);
}

}  // namespace tun
