#pragma once
// The task queue of our HTTP servers (cpp-httplib): every connection on a thread of its own, up to
// a cap.
#include <httplib.h>

#include <condition_variable>
#include <mutex>

namespace httpserve {

// An idle keep-alive connection or a request waiting on the program must never hold up other
// requests, as a fixed pool would. Beyond `cap` connections, or when the system will not make
// another thread, the connection is refused on the accepting thread instead: its task runs there
// with Refusing() true, and the server closes the connection at once. Nothing here ends the process.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(size_t cap) : cap_(cap) {}

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  // True while a refused connection's task runs on this thread.
  static bool Refusing();

 private:
  void refuse(const std::function<void()>& fn);

  const size_t cap_;
  std::mutex mu_;
  std::condition_variable idle_;
  size_t running_ = 0;
};

}  // namespace httpserve
