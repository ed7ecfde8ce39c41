// The AEAD stream's receiving direction under a fixed key. The first byte picks the input's form:
// raw bytes from the wire (framing and authentication failures), or a plaintext sealed by the real
// writer and then damaged at a chosen byte and cut at a chosen length, so that reads go past the
// first tag. The input also chooses the size of the reader's buffer and a cycle of four sizes for
// the reads from the wire, each from one byte to beyond a whole chunk: short and long reads mix
// within one stream, so both the buffered and the direct paths meet every boundary.
//
// Input: mode, buffer size, damage offset (2 bytes), cut length (2 bytes), four read sizes, body.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "pkg/cipher/aead/stream.h"
#include "pkg/util/test_support.h"

namespace {

constexpr std::array<uint8_t, aead::ChaCha20Poly1305::kKeySize> kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

std::unique_ptr<aead::ChaCha20Poly1305> Keyed() {
  return std::move(aead::ChaCha20Poly1305::New(kKey).value);
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A size from one byte to 32 KiB (two chunks), spread evenly over the powers of two.
size_t SpreadSize(uint8_t selector) { return (size_t(1) << (selector >> 4)) + (selector & 15); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 10;
  if (size < kHeader) return 0;
  const uint8_t mode = data[0], readSelector = data[1];
  const uint16_t damageAt = U16(data + 2), cutAt = U16(data + 4);
  std::span<const uint8_t> body(data + kHeader, size - kHeader);

  auto wire = std::make_shared<util::testing::MemConn>();
  if (mode & 1) {
    auto sealed = std::make_shared<util::testing::MemConn>();
    aead::writer writer(sealed, Keyed());
    // The plaintext may exceed one chunk: repeat it so the stream holds several.
    std::vector<uint8_t> plain;
    for (int i = 0; i <= (mode >> 1) % 4; ++i) plain.insert(plain.end(), body.begin(), body.end());
    util::testing::RunSync(writer.Write(plain));
    wire->input = sealed->Sent();
    if ((mode & 2) && !wire->input.empty()) wire->input[damageAt % wire->input.size()] ^= 0x40;
    if (mode & 4) wire->input.resize(std::min<size_t>(wire->input.size(), cutAt));
  } else {
    wire->input.assign(body.begin(), body.end());
  }
  for (size_t i = 6; i < kHeader; ++i) wire->readSizes.push_back(SpreadSize(data[i]));

  aead::reader reader(wire, Keyed());
  std::vector<uint8_t> out(SpreadSize(readSelector));
  util::testing::RunSync([&]() -> asio::awaitable<void> {
    while (!(co_await reader.Read(out)).err) {
    }
  }());
  return 0;
}
