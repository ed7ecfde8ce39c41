// The client's reading of the gateway's answers in the order they come: the method selection, the
// authentication reply and the SOCKS5 reply, through short reads of a size the input chooses.
#include <cstddef>
#include <cstdint>

#include "pkg/socks/protocol.h"
#include "pkg/util/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  util::testing::MemConn conn(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  conn.maxRead = data[0] % 32 + 1;
  socks::protocolV5 protocol;
  util::testing::RunSync([&]() -> asio::awaitable<void> {
    if ((co_await protocol.ReadMethodReply(conn)).err) co_return;
    if (co_await protocol.AuthCheck(conn)) co_return;
    socks::Request reply;
    co_await protocol.ParseRequestHeader(conn, reply);
  }());
  return 0;
}
