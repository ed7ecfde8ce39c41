#include "pkg/tun2socks/stack/stack.h"

#include <arpa/inet.h>
#include <malloc.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "pkg/tun2socks/stack/lwip.h"
#include "pkg/tun2socks/stack/checksum.h"
#include "pkg/tun2socks/stack/reset.h"

namespace stack {

namespace {

void startLwip() {
  static std::once_flag once;
  std::call_once(once, [] { tcpip_init(nullptr, nullptr); });
}

asio::ip::address_v4 v4(const uint8_t* p) {
  asio::ip::address_v4::bytes_type b;
  std::memcpy(b.data(), p, 4);
  return asio::ip::address_v4(b);
}
asio::ip::address_v4 v4(const ip4_addr_t* a) { return v4(reinterpret_cast<const uint8_t*>(&a->addr)); }

// lwIP's own address: the source of nothing captured (every connection answers from its destination),
// but its routing wants one.
constexpr uint32_t kStackAddress = 0xC612FFFE;  // 198.18.255.254

uint16_t port(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

struct Stack::Lwip {
  Stack* owner;
  bool partialChecksums = false;
  netif nif{};
  tcp_pcb* listener = nullptr;

  static err_t output(netif* nif, pbuf* p, const ip4_addr_t*) {
    auto* self = static_cast<Lwip*>(nif->state);
    if (self->partialChecksums) putPseudoHeaderSum(p);
    self->owner->writer_.Push(p);
    return ERR_OK;
  }
  // With the device completing TCP checksums, lwIP leaves the field zero: it gets the sum of the
  // pseudo-header, which the completion starts from.
  static void putPseudoHeaderSum(pbuf* p) {
    uint8_t ip[20];
    if (pbuf_copy_partial(p, ip, sizeof ip, 0) != sizeof ip || ip[9] != 6) return;
    const size_t ihl = size_t{ip[0] & 0x0Fu} * 4;
    const uint16_t sum = Fold(PseudoHeaderSum(ip, 6, p->tot_len - ihl));
    pbuf_put_at(p, static_cast<u16_t>(ihl + 16), static_cast<u8_t>(sum >> 8));
    pbuf_put_at(p, static_cast<u16_t>(ihl + 17), static_cast<u8_t>(sum));
  }
  static err_t init(netif* nif) {
    nif->output = &Lwip::output;
    nif->name[0] = 's';
    nif->name[1] = 't';
    return ERR_OK;
  }
  static err_t accept(void* arg, tcp_pcb* pcb, err_t err) {
    auto* self = static_cast<Lwip*>(arg);
    if (err != ERR_OK || !pcb) return ERR_VAL;
    const Settings& s = self->owner->settings;
    if (s.ttl) pcb->ttl = s.ttl;
    if (s.noDelay) tcp_nagle_disable(pcb);
    ip_set_option(pcb, SOF_KEEPALIVE);
    pcb->keep_idle = s.keepIdleMs;
    pcb->keep_intvl = s.keepIntervalMs;
    EndpointID id{{v4(ip_2_ip4(&pcb->local_ip)), pcb->local_port}, {v4(ip_2_ip4(&pcb->remote_ip)), pcb->remote_port}};
    self->owner->handler_->Add(TcpConn::Adopt(pcb, id));
    return ERR_OK;
  }
};

Stack::Stack(device::Device* ep, Handler* handler)
    : ep_(ep), handler_(handler), writer_(ep), lwip_(std::make_unique<Lwip>()) {
  lwip_->owner = this;
}

Stack::~Stack() = default;  // the stack lives until the process ends; lwIP keeps no pointer after that

util::Result<std::unique_ptr<Stack>> Stack::New(device::Device* ep, Handler* handler, const std::vector<Option>& opts) {
  std::unique_ptr<Stack> s(new Stack(ep, handler));
  for (const auto& opt : opts)
    if (auto err = opt(*s)) return {nullptr, err};
  startLwip();
  // lwIP allocates and frees a buffer of up to 64 KiB per segment at a high rate. The C library
  // would hand freed memory back to the kernel and fault it in again (with TLB shootdowns on the
  // other cores): in the benchmark, 3.6 times the page faults and a fifth to a half less throughput.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
  {
    CoreLock core;
    ip4_addr_t addr, mask, gw;
    addr.addr = htonl(kStackAddress);
    mask.addr = 0xFFFFFFFF;
    gw.addr = 0;
    if (!netif_add(&s->lwip_->nif, &addr, &mask, &gw, s->lwip_.get(), &Lwip::init, &ip4_input))
      return {nullptr, util::Error::New("create NIC: netif_add failed")};
    s->lwip_->nif.mtu = static_cast<u16_t>(ep->MTU());
    if (ep->OffloadsChecksums()) {
      s->lwip_->partialChecksums = true;
      NETIF_SET_CHECKSUM_CTRL(&s->lwip_->nif, NETIF_CHECKSUM_ENABLE_ALL & ~NETIF_CHECKSUM_GEN_TCP);
    }
    netif_set_default(&s->lwip_->nif);
    netif_set_link_up(&s->lwip_->nif);
    netif_set_up(&s->lwip_->nif);
    tcp_pcb* pcb = tcp_new_ip_type(IPADDR_TYPE_V4);
    if (!pcb || tcp_bind(pcb, IP4_ADDR_ANY, 0) != ERR_OK)
      return {nullptr, util::Error::New("create NIC: cannot bind the listener")};
    s->lwip_->listener = tcp_listen_with_backlog(pcb, TCP_DEFAULT_LISTEN_BACKLOG);
    if (!s->lwip_->listener) return {nullptr, util::Error::New("create NIC: cannot listen")};
    s->lwip_->listener->local_port = 0;  // binding chose a port; port 0 takes connections to every port
    tcp_arg(s->lwip_->listener, s->lwip_.get());
    tcp_accept(s->lwip_->listener, &Lwip::accept);
  }
  ep->Attach(s.get());
  return {std::move(s), {}};
}

void Stack::DeliverNetworkPacket(uint16_t protocol, std::span<const uint8_t> packet) {
  if (protocol == device::ProtoIPv6) return refuseIPv6(packet);
  if (protocol != device::ProtoIPv4 || packet.size() < 20) return;
  size_t ihl = size_t{packet[0] & 0x0Fu} * 4;
  size_t total = port(&packet[2]);
  if (ihl < 20 || total < ihl || total > packet.size()) return;
  packet = packet.subspan(0, total);
  switch (packet[9]) {
    case 6:
      return deliverTCP(packet);
    case 17:
      return deliverUDP(packet);
    case 1:
      if (packet.size() >= ihl + 8 && packet[ihl] == 8) answerEcho(packet);
      return;
  }
}

std::span<uint8_t> Stack::ReceiveBuffer(size_t size) {
  if (received_ && received_->len < size) {
    pbuf_free(received_);
    received_ = nullptr;
  }
  if (!received_ && size <= 0xFFFF) received_ = pbuf_alloc(PBUF_RAW, static_cast<u16_t>(size), PBUF_RAM);
  if (!received_) return {};
  return {static_cast<uint8_t*>(received_->payload), received_->len};
}

// A segment read into the receive pbuf is handed to lwIP in it when it is large (the pbuf keeps its
// full size, so a small one would waste most of it); any other is copied into a pbuf of its own size.
// lwIP answers segments of no connection with a reset itself. Allocations need no core lock: the heap is
// the C library's.
void Stack::deliverTCP(std::span<const uint8_t> packet) {
  constexpr size_t kHandedWhole = 32 * 1024;
  pbuf* p = nullptr;
  if (received_ && packet.data() == received_->payload && packet.size() >= kHandedWhole) {
    p = std::exchange(received_, nullptr);
    pbuf_realloc(p, static_cast<u16_t>(packet.size()));
  } else {
    p = pbuf_alloc(PBUF_RAW, static_cast<u16_t>(packet.size()), PBUF_RAM);
    if (!p) return;
    std::memcpy(p->payload, packet.data(), packet.size());
  }
  CoreLock core;
  if (lwip_->nif.input(p, &lwip_->nif) != ERR_OK) pbuf_free(p);
}

// IPv6 is not captured: its TCP connections are refused at once rather than left to time out.
void Stack::refuseIPv6(std::span<const uint8_t> packet) {
  if (packet.size() < 40 || packet[6] != 6) return;
  if (auto reset = ResetFor(packet); !reset.empty()) ep_->WritePacket(reset);
}

void Stack::deliverUDP(std::span<const uint8_t> packet) {
  size_t ihl = size_t{packet[0] & 0x0Fu} * 4;
  auto udp = packet.subspan(ihl);
  if (udp.size() < 8 || port(&udp[4]) < 8 || port(&udp[4]) > udp.size()) {
    ++udp_.MalformedPacketsReceived;
    return;
  }
  udp = udp.subspan(0, port(&udp[4]));
  if (port(&udp[6]) != 0 && Checksum(udp, PseudoHeaderSum(packet, 17, udp.size())) != 0) {
    ++udp_.ChecksumErrors;
    return;
  }
  ++udp_.PacketsReceived;
  UDPPacket pkt{{{v4(&packet[16]), port(&udp[2])}, {v4(&packet[12]), port(&udp[0])}},
                std::vector<uint8_t>(udp.begin() + 8, udp.end())};
  handler_->AddPacket(std::move(pkt));
}

bool Stack::icmpAllowed() {
  if (settings.icmpPerSecond <= 0) return true;
  std::lock_guard lock(icmpMu_);
  auto now = util::Clock::now();
  icmpTokens_ = std::min<double>(settings.icmpBurst, icmpTokens_ + std::chrono::duration<double>(now - icmpRefill_).count() * settings.icmpPerSecond);
  icmpRefill_ = now;
  if (icmpTokens_ < 1) return false;
  icmpTokens_ -= 1;
  return true;
}

void Stack::answerEcho(std::span<const uint8_t> packet) {
  if (!icmpAllowed()) return;
  std::vector<uint8_t> reply(packet.begin(), packet.end());
  std::swap_ranges(reply.begin() + 12, reply.begin() + 16, reply.begin() + 16);
  reply[8] = settings.ttl ? settings.ttl : 64;
  reply[size_t{reply[0] & 0x0Fu} * 4] = 0;  // echo reply
  FixChecksums(reply);
  ep_->WritePacket(reply);
}

Option WithDefaultTTL(uint8_t ttl) {
  return [ttl](Stack& s) { s.settings.ttl = ttl; return util::Error(); };
}
Option WithTCPDelay(bool on) {
  return [on](Stack& s) { s.settings.noDelay = !on; return util::Error(); };
}
Option WithICMPBurst(int burst) {
  return [burst](Stack& s) { s.settings.icmpBurst = burst; return util::Error(); };
}
Option WithICMPLimit(int perSecond) {
  return [perSecond](Stack& s) { s.settings.icmpPerSecond = perSecond; return util::Error(); };
}
Option WithTCPKeepAlive(uint32_t idleMs, uint32_t intervalMs) {
  return [=](Stack& s) {
    s.settings.keepIdleMs = idleMs;
    s.settings.keepIntervalMs = intervalMs;
    return util::Error();
  };
}

Option WithDefault() {
  return [](Stack& s) {
    for (const auto& opt : {WithDefaultTTL(64), WithICMPBurst(50), WithICMPLimit(1000), WithTCPDelay(false),
                            WithTCPKeepAlive(60000, 30000)})
      if (auto err = opt(s)) return err;
    return util::Error();
  };
}

}  // namespace stack
