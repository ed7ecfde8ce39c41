#include "pkg/util/runtime.h"

#include <algorithm>
#include <cstdlib>

namespace util {

Runtime::Runtime(unsigned threads) : work_(asio::make_work_guard(io_)) {
  if (const char* forced = std::getenv("STRELL_THREADS"); threads == 0 && forced) threads = std::atoi(forced);
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { Stop(); }

void Runtime::Stop() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

}  // namespace util
