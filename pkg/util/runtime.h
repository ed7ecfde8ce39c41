#pragma once
// The event loops of a program: one io_context per thread. A session is pinned to one loop for its
// whole life, so its coroutines never run at the same time and need no strand.
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace util {

class Runtime {
 public:
  // threads == 0: STRELL_THREADS, else one per core, at least two, at most eight. Every descriptor
  // the loops need is opened here; std::system_error when the process has too few left.
  explicit Runtime(unsigned threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The first loop: listeners and the program's own tasks.
  asio::io_context& Context() { return *loops_.front(); }
  // The loops in turn, for spreading new sessions.
  asio::io_context& NextContext();
  asio::strand<asio::io_context::executor_type> NewStrand() { return asio::make_strand(NextContext()); }
  // Stops the loops and joins the threads. Tasks still pending are dropped with the loops, when the
  // runtime goes: what they refer to must outlive it.
  void Stop();

 private:
  using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;
  std::vector<std::unique_ptr<asio::io_context>> loops_;
  std::vector<WorkGuard> work_;
  std::vector<std::thread> threads_;
  std::atomic<size_t> next_{0};
};

}  // namespace util
