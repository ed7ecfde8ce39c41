// The client's reading of the gateway's answers in the order they come: the method selection, the
// authentication reply and the SOCKS5 reply, through short reads of a size the input chooses.
#include <cstddef>
#include <cstdint>

#include "fuzz/input_conn.h"
#include "pkg/socks/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto conn = InputConn(data, size, data[0] % 32 + 1);
  socks::protocolV5 protocol;
  util::testing::RunSync([&]() -> asio::awaitable<void> {
    if ((co_await protocol.ReadMethodReply(conn)).err) co_return;
    if (co_await protocol.AuthCheck(conn)) co_return;
    socks::Request reply;
    co_await protocol.ParseRequestHeader(conn, reply);
  }());
  return 0;
}
