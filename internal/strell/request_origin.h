#pragma once
// Which requests the control endpoint serves. Any web page the user opens can send requests to a
// loopback address: under a name of its own that resolves there (the Host header then names the
// page's site), cross-origin with an Origin header, or as a plain link or image. Only requests
// addressed to the endpoint by its own name and port, and sent by no foreign page, are served.
#include <asio/ip/tcp.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace strell {

// The headers the decision reads; a header that is absent is nullopt.
struct RequestHeaders {
  std::optional<std::string> host, origin, fetchSite;
};

class RequestOrigin {
 public:
  // `configured`: the endpoint's address as given ("localhost:32102"); `bound`: where it listens;
  // `allowedOrigins`: origins ("http://app.local:8080") whose pages may send requests.
  RequestOrigin(const std::string& configured, const asio::ip::tcp::endpoint& bound,
                std::vector<std::string> allowedOrigins);

  // Empty when the request is served; otherwise why it is refused.
  std::string Refusal(const RequestHeaders& headers) const;

 private:
  // "name:port" or "[v6]:port" in lower case; a missing port is HTTP's 80.
  bool ownAuthority(std::string_view authority) const;

  std::vector<std::string> names_;  // host names and literals that mean this endpoint
  bool anyAddressLiteral_;          // bound to every address: any IP literal may name it
  unsigned short port_;
  std::vector<std::string> allowedOrigins_;
};

}  // namespace strell
