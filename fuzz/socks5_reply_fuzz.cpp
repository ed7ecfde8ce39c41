// The SOCKS5 client's handshake against a server that answers with the input: method selection,
// username/password status and the reply with its bound address.
#include <cstddef>
#include <cstdint>

#include "fuzz/input_conn.h"
#include "pkg/tun2socks/transport/socks5/socks5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto conn = InputConn(data, size, data[0] % 16 + 1);
  std::optional<socks5::User> user;
  if (data[0] & 0x80) user = socks5::User{"user", "secret"};
  const socks5::Addr destination{socks5::AtypIPv4, 10, 1, 2, 3, 0x01, 0xBB};
  util::testing::RunSync(socks5::ClientHandshake(conn, destination, socks5::CmdConnect, user));
  return 0;
}
