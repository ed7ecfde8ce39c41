// The gateway's reading of a client's first bytes: the authentication message, then the SOCKS5
// request, through short reads of a size the input chooses.
#include <cstddef>
#include <cstdint>

#include "fuzz/input_conn.h"
#include "pkg/socks/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto conn = InputConn(data, size, data[0] % 32 + 1);
  socks::protocolV5 protocol;
  util::testing::RunSync([&]() -> asio::awaitable<void> {
    auto info = co_await protocol.Identify(conn);
    if (info.err) co_return;
    socks::Request request;
    co_await protocol.ParseRequestHeader(conn, request);
  }());
  return 0;
}
