#pragma once
// Remembers the salts this process has sent and received, so that a stream reflected back at its
// sender, or a recorded stream sent again, is refused on receipt. A ring of Bloom filters: new salts go into the
// current slot; when that slot is full the ring moves on and clears the oldest one, forgetting its salts.
#include <chrono>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <span>
#include <vector>

#include "pkg/util/error.h"

namespace aead {

// One Bloom filter.
class Filter {
 public:
  virtual ~Filter() = default;
  virtual void Add(std::span<const uint8_t> data) = 0;
  virtual void Reset() = 0;
  virtual size_t Size() const = 0;  // length of the bit array in bytes
  virtual bool Test(std::span<const uint8_t> data) const = 0;
};

// The two hashes from which every bit position of an entry is drawn: FNV-1 and FNV-1a, each passed
// through a 64-bit mixer.
struct DoubleHash {
  uint64_t h1 = 0;
  uint64_t h2 = 0;
};
DoubleHash doubleFNV(std::span<const uint8_t> data);

// The size of one filter for n entries at false-positive rate p, both cut to whole numbers:
// bytes of bit array and bit positions per entry. Either is 0 when n or p leave no usable filter.
struct FilterSize {
  double bytes = 0;
  double k = 0;
};
FilterSize SizeFilter(int64_t n, double p);

class classicFilter final : public Filter {
 public:
  // bytes >= 1, k >= 1.
  classicFilter(size_t bytes, int k) : b_(bytes), k_(k) {}

  void Add(std::span<const uint8_t> data) override { addHash(doubleFNV(data)); }
  void Reset() override;
  size_t Size() const override { return b_.size(); }
  bool Test(std::span<const uint8_t> data) const override { return testHash(doubleFNV(data)); }

  // The same with the entry hashed already, so that a ring hashes a salt once for all its slots.
  void addHash(const DoubleHash& h);
  bool testHash(const DoubleHash& h) const;

 private:
  std::vector<uint8_t> b_;  // bit g is bit g % 8, least significant first, of byte g / 8
  int k_;
};

struct SaltFilterSettings {
  int64_t capacity = 1000000;  // salts remembered in all; 0 or less turns the filter off
  double fpr = 0.000001;       // false-positive rate of each slot
  int64_t slots = 10;
};

// Reads VEDORIZEZI_SF_CAPACITY, VEDORIZEZI_SF_FPR and VEDORIZEZI_SF_SLOT through `lookup` (null or
// empty: the default). Values are floating-point numbers ("1e6"); capacity and slots are cut to
// whole numbers. A value that is not a number, or that leaves a slot unable to hold a salt, fails
// with the text "Invalid envrionment `NAME` setting in saltfilter: VALUE".
util::Result<SaltFilterSettings> ParseSaltFilterSettings(const std::function<const char*(const char*)>& lookup);

class BloomRing {
 public:
  // Settings as ParseSaltFilterSettings accepts them, with capacity > 0.
  explicit BloomRing(const SaltFilterSettings& settings);

  void Add(std::span<const uint8_t> salt);
  // True when any slot holds the salt.
  bool Test(std::span<const uint8_t> salt) const;
  // Test, and Add when it is new, as one step: of two streams with the same salt arriving at once,
  // exactly one is taken as new.
  bool TestAndAdd(std::span<const uint8_t> salt);
  // How far back the ring remembers now: the age of its oldest slot. It forgets by count, so this
  // shrinks as salts come faster.
  std::chrono::steady_clock::duration Memory() const;

 private:
  void addLocked(const DoubleHash& h);

  int64_t slotCapacity_;  // a slot takes slotCapacity_ + 1 salts before the ring moves on
  int64_t slotPosition_ = 0;
  int64_t slotCount_;
  int64_t entryCounter_ = 0;
  std::vector<classicFilter> slots_;
  std::vector<std::chrono::steady_clock::time_point> slotStarts_;  // when each slot last became current
  mutable std::shared_mutex mutex_;
};

// The ring of this process, made from the environment on the first call, exactly once even when
// sessions start together; null when the filter is off. A bad setting ends the process (status 1).
BloomRing* ProcessSaltFilter();

}  // namespace aead
