#include "pkg/cipher/aead/salt_filter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <string>

#include "pkg/cipher/aead/fnv.h"
#include "pkg/util/logger.h"

namespace aead {

namespace {

// The finaliser of splitmix64. FNV-1 and FNV-1a of one salt are strongly related in their low bits,
// and the bit positions are taken modulo a multiple of 8, so used raw they set far fewer distinct
// bits than a Bloom filter assumes (a full slot answered "seen" about 40 times too often).
uint64_t mix(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

DoubleHash doubleFNV(std::span<const uint8_t> data) { return {mix(Fnv1_64(data)), mix(Fnv1a_64(data))}; }

FilterSize SizeFilter(int64_t n, double p) {
  const double kReal = -std::log(p) * std::numbers::log2e;
  return {std::trunc((static_cast<double>(n) * kReal) * std::numbers::log2e * 0.125), std::trunc(kReal)};
}

void classicFilter::Reset() { std::fill(b_.begin(), b_.end(), 0); }

void classicFilter::addHash(const DoubleHash& h) {
  const uint64_t bits = b_.size() * 8;
  for (uint64_t i = 0; i < static_cast<uint64_t>(k_); ++i) {
    uint64_t g = (h.h1 + i * h.h2) % bits;
    b_[g / 8] |= static_cast<uint8_t>(1u << (g % 8));
  }
}

bool classicFilter::testHash(const DoubleHash& h) const {
  const uint64_t bits = b_.size() * 8;
  for (uint64_t i = 0; i < static_cast<uint64_t>(k_); ++i) {
    uint64_t g = (h.h1 + i * h.h2) % bits;
    if (!(b_[g / 8] & (1u << (g % 8)))) return false;
  }
  return true;
}

namespace {

// Far beyond any memory, yet small enough that the bit count stays a 64-bit number.
constexpr double kMaxSlotBytes = 0x1p60;
constexpr double kCountLimit = 0x1p63;  // first value past int64_t

struct EnvSetting {
  const char* name;
  const char* fallback;
  std::string text;
  double value = 0;
};

// A whole text that reads as a floating-point number; out-of-range magnitudes are refused.
bool parseNumber(const std::string& text, double& out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  return !(errno == ERANGE && std::isinf(out));
}

util::Error invalid(const EnvSetting& s) {
  return util::Error::Format("Invalid envrionment `%s` setting in saltfilter: %s", s.name, s.text.c_str());
}

}  // namespace

util::Result<SaltFilterSettings> ParseSaltFilterSettings(const std::function<const char*(const char*)>& lookup) {
  EnvSetting capacity{"VEDORIZEZI_SF_CAPACITY", "1000000", {}};
  EnvSetting fpr{"VEDORIZEZI_SF_FPR", "0.000001", {}};
  EnvSetting slots{"VEDORIZEZI_SF_SLOT", "10", {}};
  for (EnvSetting* s : {&capacity, &fpr, &slots}) {
    const char* raw = lookup(s->name);
    s->text = raw && *raw ? raw : s->fallback;
    if (!parseNumber(s->text, s->value)) return {{}, invalid(*s)};
  }

  SaltFilterSettings out;
  if (capacity.value <= 0) {
    out.capacity = 0;  // off: the other two settings are not used
    return {out, {}};
  }
  // Values no ring can be built from are refused rather than left to crash or misbehave later.
  if (!(capacity.value < kCountLimit)) return {{}, invalid(capacity)};
  if (!(slots.value >= 1 && slots.value < kCountLimit)) return {{}, invalid(slots)};
  if (!(fpr.value > 0 && fpr.value < 1)) return {{}, invalid(fpr)};
  out.capacity = static_cast<int64_t>(capacity.value);
  out.fpr = fpr.value;
  out.slots = static_cast<int64_t>(slots.value);

  // A rate above 0.5 gives no bit position per entry, and every salt would test as seen; more slots
  // than salts (or a tiny capacity) gives slots without a byte, which cannot hold anything.
  const int64_t perSlot = out.capacity / out.slots;
  const FilterSize size = SizeFilter(perSlot, out.fpr);
  if (size.k < 1) return {{}, invalid(fpr)};
  if (size.bytes < 1) return {{}, invalid(perSlot == 0 ? slots : capacity)};
  if (size.bytes > kMaxSlotBytes) return {{}, invalid(capacity)};
  return {out, {}};
}

BloomRing::BloomRing(const SaltFilterSettings& settings)
    : slotCapacity_(settings.capacity / settings.slots), slotCount_(settings.slots) {
  const FilterSize size = SizeFilter(slotCapacity_, settings.fpr);
  slots_.reserve(static_cast<size_t>(slotCount_));
  for (int64_t i = 0; i < slotCount_; ++i) {
    slots_.emplace_back(static_cast<size_t>(size.bytes), static_cast<int>(size.k));
  }
  // Slots never used yet count from the start: until the ring first wraps it forgets nothing.
  slotStarts_.assign(slots_.size(), std::chrono::steady_clock::now());
}

void BloomRing::Add(std::span<const uint8_t> salt) {
  const DoubleHash h = doubleFNV(salt);
  std::unique_lock lock(mutex_);
  addLocked(h);
}

bool BloomRing::TestAndAdd(std::span<const uint8_t> salt) {
  const DoubleHash h = doubleFNV(salt);
  std::unique_lock lock(mutex_);
  if (std::any_of(slots_.begin(), slots_.end(), [&](const classicFilter& f) { return f.testHash(h); })) return true;
  addLocked(h);
  return false;
}

void BloomRing::addLocked(const DoubleHash& h) {
  if (entryCounter_ > slotCapacity_) {
    slotPosition_ = (slotPosition_ + 1) % slotCount_;
    slots_[static_cast<size_t>(slotPosition_)].Reset();
    slotStarts_[static_cast<size_t>(slotPosition_)] = std::chrono::steady_clock::now();
    entryCounter_ = 0;
  }
  ++entryCounter_;
  slots_[static_cast<size_t>(slotPosition_)].addHash(h);
}

bool BloomRing::Test(std::span<const uint8_t> salt) const {
  const DoubleHash h = doubleFNV(salt);
  std::shared_lock lock(mutex_);
  return std::any_of(slots_.begin(), slots_.end(), [&](const classicFilter& f) { return f.testHash(h); });
}

std::chrono::steady_clock::duration BloomRing::Memory() const {
  std::shared_lock lock(mutex_);
  const auto oldest = slotStarts_[static_cast<size_t>((slotPosition_ + 1) % slotCount_)];
  return std::chrono::steady_clock::now() - oldest;
}

BloomRing* ProcessSaltFilter() {
  // Never freed: sessions on other threads may still reach it while the process exits.
  static BloomRing* const ring = []() -> BloomRing* {
    auto settings = ParseSaltFilterSettings([](const char* name) { return std::getenv(name); });
    if (settings.err) {
      util::defaultLogger().Log(util::Level::Error, settings.err.Text());
      std::fflush(util::LogOutput());
      std::_Exit(1);  // nothing else is torn down, as on every fatal exit of the client
    }
    return settings.value.capacity > 0 ? new BloomRing(settings.value) : nullptr;
  }();
  return ring;
}

}  // namespace aead
