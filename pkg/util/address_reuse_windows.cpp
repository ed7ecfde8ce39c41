#include "pkg/util/address_reuse.h"

namespace util {

void KeepListenAddressOurs(asio::ip::tcp::acceptor& acceptor) {
  std::error_code ignored;
  acceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), ignored);
}

}  // namespace util
