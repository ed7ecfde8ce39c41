#include "pkg/tun2socks/stack/checksum.h"

namespace stack {

uint16_t Fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}

uint16_t Checksum(std::span<const uint8_t> data, uint32_t sum) {
  size_t i = 0;
  for (; i + 1 < data.size(); i += 2) sum += uint32_t{data[i]} << 8 | data[i + 1];
  if (i < data.size()) sum += uint32_t{data[i]} << 8;
  return static_cast<uint16_t>(~Fold(sum));
}

uint32_t PseudoHeaderSum(std::span<const uint8_t> ip, uint8_t proto, size_t length) {
  uint32_t sum = 0;
  for (int i = 12; i < 20; i += 2) sum += uint32_t{ip[i]} << 8 | ip[i + 1];
  return sum + proto + static_cast<uint32_t>(length);
}

void FixChecksums(std::span<uint8_t> pkt) {
  size_t ihl = size_t{pkt[0] & 0x0Fu} * 4;
  pkt[10] = pkt[11] = 0;
  uint16_t ipSum = Checksum(pkt.subspan(0, ihl));
  pkt[10] = static_cast<uint8_t>(ipSum >> 8);
  pkt[11] = static_cast<uint8_t>(ipSum);
  auto payload = pkt.subspan(ihl);
  size_t at = pkt[9] == 6 ? 16 : pkt[9] == 17 ? 6 : 2;
  if (payload.size() < at + 2) return;
  payload[at] = payload[at + 1] = 0;
  uint32_t pseudo = pkt[9] == 1 ? 0 : PseudoHeaderSum(pkt, pkt[9], payload.size());
  uint16_t sum = Checksum(payload, pseudo);
  if (pkt[9] == 17 && sum == 0) sum = 0xFFFF;
  payload[at] = static_cast<uint8_t>(sum >> 8);
  payload[at + 1] = static_cast<uint8_t>(sum);
}

}  // namespace stack
