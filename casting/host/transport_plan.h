// Which channels run over TCP and which use fault tolerance, derived from the transport bits both ends agree on.
#pragma once

#include <cstdint>

namespace dravik {

// Bits 0, 1 and 4 are always set; bit 2 asks for media over UDP with fault tolerance, bit 3 for the control
// channel likewise.
inline constexpr int kWeakNetBits = 0x1f;
inline constexpr int kPlainNetBits = 0x13;
inline constexpr int kMediaFtBit = 0x4;
inline constexpr int kCtrlFtBit = 0x8;

struct TransportPlan {
  int32_t videoTcp;
  int32_t videoFt;
  int32_t audioFt;
  int32_t ctrlTcp;
  int32_t ctrlFt;

  static TransportPlan FromBits(int bits) {
    const bool mediaFt = bits & kMediaFtBit, ctrlFt = bits & kCtrlFtBit;
    return {!mediaFt, mediaFt, mediaFt, !ctrlFt, ctrlFt};
  }
  bool operator==(const TransportPlan&) const = default;
};

}  // namespace dravik
