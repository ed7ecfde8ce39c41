#include "pkg/tun2socks/stack/tcp_conn.h"

#include "pkg/util/asio_compat.h"
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "pkg/tun2socks/stack/lwip.h"

namespace stack {

namespace {
const util::Error ErrReset = util::Error::New("connection reset by peer");
}  // namespace

// Shared with lwIP's callbacks; `pcb` is touched only under the core lock, the rest under `mu`.
struct TcpConn::State {
  tcp_pcb* pcb = nullptr;
  std::mutex mu;
  std::deque<uint8_t> in;
  bool eof = false, reset = false, closed = false;
  std::function<void()> notify;

  void signal() {
    if (notify) notify();
  }
  static err_t onRecv(void* arg, tcp_pcb*, pbuf* p, err_t) {
    auto* s = static_cast<State*>(arg);
    std::lock_guard lock(s->mu);
    if (!p) {
      s->eof = true;
    } else {
      for (pbuf* q = p; q; q = q->next) {
        auto* bytes = static_cast<uint8_t*>(q->payload);
        s->in.insert(s->in.end(), bytes, bytes + q->len);
      }
      pbuf_free(p);
    }
    s->signal();
    return ERR_OK;
  }
  static err_t onSent(void* arg, tcp_pcb*, u16_t) {
    auto* s = static_cast<State*>(arg);
    std::lock_guard lock(s->mu);
    s->signal();
    return ERR_OK;
  }
  static void onErr(void* arg, err_t) {
    auto* s = static_cast<State*>(arg);
    s->pcb = nullptr;  // lwIP has freed it
    std::lock_guard lock(s->mu);
    s->reset = true;
    s->signal();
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
    {
      std::lock_guard lock(state_->mu);
      if (state_->closed) co_return util::IoResult{0, util::ErrClosed};
      if (!state_->in.empty()) {
        n = std::min(buf.size(), state_->in.size());
        std::copy_n(state_->in.begin(), n, buf.begin());
        state_->in.erase(state_->in.begin(), state_->in.begin() + static_cast<long>(n));
      } else if (state_->eof) {
        co_return util::IoResult{0, util::ErrEOF};
      } else if (state_->reset) {
        co_return util::IoResult{0, ErrReset};
      }
    }
    if (n > 0) {
      CoreLock core;
      if (state_->pcb) tcp_recved(state_->pcb, static_cast<u16_t>(n));  // reopen the window as we read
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
      size_t room = std::min<size_t>({tcp_sndbuf(state_->pcb), buf.size() - done, 0xFFFF});
      if (room > 0 && tcp_write(state_->pcb, buf.data() + done, static_cast<u16_t>(room), TCP_WRITE_FLAG_COPY) == ERR_OK) {
        put = room;
        tcp_output(state_->pcb);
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
  }
  std::lock_guard lock(state_->mu);
  state_->closed = true;
  state_->notify = nullptr;
  wake();
}

}  // namespace stack
