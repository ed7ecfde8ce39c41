#include "pkg/allocpool/allocator.h"

#include <bit>

namespace allocpool {

Buffer Allocator::Get(long size) {
  if (size <= 0 || static_cast<size_t>(size) > kMaxSize) return {};
  size_t cap = std::bit_ceil(static_cast<size_t>(size));
  size_t cls = static_cast<size_t>(std::countr_zero(cap));
  Buffer buf;
  {
    std::lock_guard lock(mu_);
    if (!free_[cls].empty()) {
      buf = std::move(free_[cls].back());
      free_[cls].pop_back();
    }
  }
  if (buf.capacity() != cap) {
    buf = Buffer();
    buf.reserve(cap);
  }
  buf.resize(static_cast<size_t>(size));
  return buf;
}

util::Error Allocator::Put(Buffer buf) {
  size_t cap = buf.capacity();
  if (cap == 0 || cap > kMaxSize || !std::has_single_bit(cap)) return util::Error::New("allocator Put() incorrect buffer size");
  std::lock_guard lock(mu_);
  free_[std::countr_zero(cap)].push_back(std::move(buf));
  return {};
}

Allocator& Default() {
  static Allocator* pool = new Allocator();  // lives until the process ends
  return *pool;
}

}  // namespace allocpool
