#pragma once
// Reusable byte buffers in 17 power-of-two size classes (1 B to 64 KiB), shared by every copy loop so
// long-lived connections do not allocate per read.
#include <cstdint>
#include <mutex>
#include <vector>

#include "pkg/util/error.h"

namespace allocpool {

using Buffer = std::vector<uint8_t>;

class Allocator {
 public:
  static constexpr size_t kClasses = 17;
  static constexpr size_t kMaxSize = size_t{1} << (kClasses - 1);

  // A buffer of `size` bytes whose capacity is the smallest power of two not below it; an empty
  // buffer for a size of 0 or less or above 64 KiB.
  Buffer Get(long size);
  // Takes back a buffer whose capacity is a power of two up to 64 KiB.
  util::Error Put(Buffer buf);

 private:
  std::mutex mu_;
  std::vector<Buffer> free_[kClasses];
};

// The process-wide pool.
Allocator& Default();
inline Buffer Get(long size) { return Default().Get(size); }
inline util::Error Put(Buffer buf) { return Default().Put(std::move(buf)); }

}  // namespace allocpool
