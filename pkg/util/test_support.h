#pragma once
// For unit tests: an in-memory connection and a way to run a coroutine to completion.
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <optional>
#include <string>
#include <vector>

#include "pkg/util/conn.h"

namespace util::testing {

// Reads are served from `input` (at most `maxRead` bytes each, then ErrEOF or `readError`); every
// write is recorded whole.
class MemConn final : public Conn {
 public:
  explicit MemConn(std::string in = "") : input(std::move(in)) {}

  std::string input;
  size_t readPos = 0;
  size_t maxRead = SIZE_MAX;
  std::vector<size_t> readSizes;  // when set, read i returns at most readSizes[i % size()] bytes
  int reads = 0;
  Error readError;  // returned when input runs out; ErrEOF when empty
  Error writeError;
  std::vector<std::string> writes;

  std::string Sent() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }
  asio::awaitable<IoResult> Read(std::span<uint8_t> buf) override {
    const size_t limit = readSizes.empty() ? maxRead : readSizes[static_cast<size_t>(reads) % readSizes.size()];
    ++reads;
    if (readPos == input.size()) co_return IoResult{0, readError ? readError : ErrEOF};
    size_t n = std::min({buf.size(), input.size() - readPos, limit});
    std::copy_n(input.begin() + static_cast<long>(readPos), n, buf.begin());
    readPos += n;
    co_return IoResult{n, {}};
  }
  asio::awaitable<IoResult> Write(std::span<uint8_t> buf) override {
    if (writeError) co_return IoResult{0, writeError};
    writes.emplace_back(buf.begin(), buf.end());
    co_return IoResult{buf.size(), {}};
  }
  void Close() override {}
  std::optional<asio::ip::tcp::endpoint> LocalAddr() const override { return local; }
  std::optional<asio::ip::tcp::endpoint> RemoteAddr() const override { return remote; }
  void SetReadDeadline(Deadline) override {}

  std::optional<asio::ip::tcp::endpoint> local, remote;
};

template <typename T>
T RunSync(asio::awaitable<T> op) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(op), asio::use_future);
  io.run();
  return result.get();
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

}  // namespace util::testing
