#pragma once
// The event loops of a program: one io_context per thread. A session is pinned to one loop for its
// whole life, so its coroutines never run at the same time and need no strand.
#include <asio/any_io_executor.hpp>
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

  // A loop's place held for one session: the session counts on the loop while the seat lives.
  class Seat {
   public:
    Seat(asio::io_context& loop, std::atomic<int>& sessions) : loop_(loop), sessions_(sessions) { ++sessions_; }
    ~Seat() { --sessions_; }
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;
    asio::io_context& Loop() const { return loop_; }

   private:
    asio::io_context& loop_;
    std::atomic<int>& sessions_;
  };
  // A seat for a connection that has arrived on `accepting`'s loop: that loop, unless another holds
  // fewer sessions; then the least busy. A session on the loop that accepted it starts without a
  // wake-up of another thread, a large part of a short session's time.
  std::shared_ptr<Seat> SeatArrived(const asio::any_io_executor& accepting);
  // A seat on the next loop in turn, for a connection yet to arrive.
  std::shared_ptr<Seat> SeatInTurn();
  asio::strand<asio::io_context::executor_type> NewStrand() { return asio::make_strand(NextContext()); }
  // Stops the loops and joins the threads. Tasks still pending are dropped with the loops, when the
  // runtime goes: what they refer to must outlive it.
  void Stop();

 private:
  using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;
  // Sessions seated on each loop. Before the loops: a session's seat may go with its loop.
  std::unique_ptr<std::atomic<int>[]> sessions_;
  std::vector<std::unique_ptr<asio::io_context>> loops_;
  std::vector<WorkGuard> work_;
  std::vector<std::thread> threads_;
  std::atomic<size_t> next_{0};
};

}  // namespace util
