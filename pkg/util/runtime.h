#pragma once
// The one io_context of a program, run by a small pool of threads. Sessions run as coroutines on
// strands of it, so the coroutines of one session never run at the same time.
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <thread>
#include <vector>

namespace util {

class Runtime {
 public:
  // threads == 0: one per core, at least two, at most eight.
  explicit Runtime(unsigned threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& Context() { return io_; }
  asio::strand<asio::io_context::executor_type> NewStrand() { return asio::make_strand(io_); }
  // Stops the loop and joins the threads.
  void Stop();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

}  // namespace util
