/*
 * Copies of the returned function share one atomic counter; the call that finds 1 runs `then`.
 */
#include "pkg/notify/notify.h"

#include <atomic>

namespace notify {

std::function<void()> After(int count, std::function<void()> then) {
  auto left = std::make_shared<std::atomic<int>>(count);
  if (count <= 0) then();
  return [left, then = std::move(then)] {
    if (left->fetch_sub(1) == 1) then();
  };
}

}  // namespace notify
