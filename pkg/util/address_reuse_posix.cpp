#include "pkg/util/address_reuse.h"

namespace util {

void KeepListenAddressOurs(asio::ip::tcp::acceptor& acceptor) {
  std::error_code ignored;
  acceptor.set_option(asio::socket_base::reuse_address(true), ignored);
}

}  // namespace util
