#include "pkg/tun2socks/stack/tcp_conn.h"

#include "pkg/util/asio_compat.h"
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "pkg/tun2socks/stack/lwip.h"

#include <vector>

namespace stack {

namespace {
const util::Error ErrReset = util::Error::New("connection reset by peer");
}  // namespace

// Shared with lwIP's callbacks; `pcb` is touched only under the core lock, the rest under `mu`. Lock order:
// the core lock, then `mu` (lwIP calls back with its lock held).
struct TcpConn::State {
  tcp_pcb* pcb = nullptr;
  std::mutex mu;
  std::deque<pbuf*> in;  // received chains as lwIP handed them over; the front one read from `inOffset`
  size_t inOffset = 0;
  bool eof = false, reset = false, closed = false;
  bool readerWaiting = false, writerWaiting = false;
  std::function<void()> notify;

  // Wakes the session only when it waits: a busy flow costs no cross-thread post per segment.
  void wakeIf(bool& waiting) {
    if (!waiting) return;
    waiting = false;
    if (notify) notify();
  }
  static err_t onRecv(void* arg, tcp_pcb*, pbuf* p, err_t) {
    auto* s = static_cast<State*>(arg);
    std::lock_guard lock(s->mu);
    if (!p) {
      s->eof = true;
    } else {
      s->in.push_back(p);
    }
    s->wakeIf(s->readerWaiting);
    return ERR_OK;
  }
  static err_t onSent(void* arg, tcp_pcb*, u16_t) {
    auto* s = static_cast<State*>(arg);
    std::lock_guard lock(s->mu);
    s->wakeIf(s->writerWaiting);
    return ERR_OK;
  }
  static void onErr(void* arg, err_t) {
    auto* s = static_cast<State*>(arg);
    s->pcb = nullptr;  // lwIP has freed it
    std::lock_guard lock(s->mu);
    s->reset = true;
    s->wakeIf(s->readerWaiting);
    s->wakeIf(s->writerWaiting);
  }
  // Copies up to `buf.size()` received bytes; chains read to their end move to `done`.
  size_t take(std::span<uint8_t> buf, std::vector<pbuf*>& done) {
    size_t n = 0;
    while (n < buf.size() && !in.empty()) {
      pbuf* front = in.front();
      const size_t part = std::min<size_t>(buf.size() - n, front->tot_len - inOffset);
      pbuf_copy_partial(front, buf.data() + n, static_cast<u16_t>(part), static_cast<u16_t>(inOffset));
      n += part;
      inOffset += part;
      if (inOffset == front->tot_len) {
        done.push_back(front);
        in.pop_front();
        inOffset = 0;
      }
    }
    return n;
  }
};

std::shared_ptr<TcpConn> TcpConn::Adopt(tcp_pcb* pcb, EndpointID id) {
  auto conn = std::shared_ptr<TcpConn>(new TcpConn(std::move(id)));
  conn->state_->pcb = pcb;
  tcp_arg(pcb, conn->state_.get());
  tcp_recv(pcb, &State::onRecv);
  tcp_sent(pcb, &State::onSent);
  tcp_err(pcb, &State::onErr);
  return conn;
}

TcpConn::TcpConn(EndpointID id) : id_(std::move(id)), state_(std::make_shared<State>()) {}

TcpConn::~TcpConn() { Close(); }

void TcpConn::Bind(asio::any_io_executor executor) {
  readTimer_ = std::make_unique<asio::steady_timer>(executor);
  writeTimer_ = std::make_unique<asio::steady_timer>(executor);
  std::weak_ptr<TcpConn> weak = shared_from_this();
  std::lock_guard lock(state_->mu);
  state_->notify = [weak, executor] {
    asio::post(executor, [weak] {
      if (auto self = weak.lock()) self->wake();
    });
  };
}

void TcpConn::wake() {
  if (readTimer_) readTimer_->cancel();
  if (writeTimer_) writeTimer_->cancel();
}

void TcpConn::SetReadDeadline(util::Deadline deadline) {
  deadline_ = deadline;
  if (readTimer_) readTimer_->cancel();
}

asio::awaitable<util::IoResult> TcpConn::Read(std::span<uint8_t> buf) {
  for (;;) {
    size_t n = 0;
    std::vector<pbuf*> done;
    {
      std::lock_guard lock(state_->mu);
      if (state_->closed) co_return util::IoResult{0, util::ErrClosed};
      n = state_->take(buf, done);
      if (n == 0) {
        if (state_->eof) co_return util::IoResult{0, util::ErrEOF};
        if (state_->reset) co_return util::IoResult{0, ErrReset};
        state_->readerWaiting = true;
      }
    }
    if (n > 0) {
      // One window update per read for all the segments it took; lwIP itself sends the update only once the
      // window has grown by a few segments.
      CoreLock core;
      for (pbuf* p : done) pbuf_free(p);
      for (size_t left = n; left > 0 && state_->pcb;) {
        const auto part = static_cast<u16_t>(std::min<size_t>(left, 0xFFFF));
        tcp_recved(state_->pcb, part);
        left -= part;
      }
      co_return util::IoResult{n, {}};
    }
    if (deadline_ && util::Clock::now() >= *deadline_) co_return util::IoResult{0, util::ErrDeadlineExceeded};
    readTimer_->expires_at(deadline_ ? *deadline_ : util::Clock::time_point::max());
    co_await readTimer_->async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

asio::awaitable<util::IoResult> TcpConn::Write(std::span<uint8_t> buf) {
  size_t done = 0;
  while (done < buf.size()) {
    size_t put = 0;
    {
      CoreLock core;
      if (state_->closed) co_return util::IoResult{done, util::ErrClosed};
      if (!state_->pcb) co_return util::IoResult{done, ErrReset};
      // As much as the send buffer takes, in the pieces tcp_write accepts, then one output for all of it.
      for (;;) {
        const size_t room = std::min<size_t>({tcp_sndbuf(state_->pcb), buf.size() - done - put, 0xFFFF});
        if (room == 0 || tcp_write(state_->pcb, buf.data() + done + put, static_cast<u16_t>(room),
                                   TCP_WRITE_FLAG_COPY | (done + put + room < buf.size() ? TCP_WRITE_FLAG_MORE : 0)) != ERR_OK) {
          break;
        }
        put += room;
      }
      if (put > 0) tcp_output(state_->pcb);
      if (put == 0) {
        std::lock_guard lock(state_->mu);
        state_->writerWaiting = true;
      }
    }
    done += put;
    if (put == 0) {  // wait for acknowledgements to make room
      writeTimer_->expires_after(std::chrono::milliseconds(200));
      co_await writeTimer_->async_wait(asio::as_tuple(asio::use_awaitable));
    }
  }
  co_return util::IoResult{done, {}};
}

void TcpConn::CloseWrite() {
  CoreLock core;
  if (state_->pcb) tcp_shutdown(state_->pcb, 0, 1);  // Close clears pcb
}

void TcpConn::Close() {
  {
    CoreLock core;
    if (tcp_pcb* pcb = state_->pcb) {
      tcp_arg(pcb, nullptr);
      tcp_recv(pcb, nullptr);
      tcp_sent(pcb, nullptr);
      tcp_err(pcb, nullptr);
      if (tcp_close(pcb) != ERR_OK) tcp_abort(pcb);
      state_->pcb = nullptr;
    }
    std::lock_guard lock(state_->mu);
    for (pbuf* p : state_->in) pbuf_free(p);
    state_->in.clear();
  }
  std::lock_guard lock(state_->mu);
  state_->closed = true;
  state_->notify = nullptr;
  wake();
}

}  // namespace stack
