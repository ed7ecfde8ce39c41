#include "internal/strell/request_origin.h"

#include <gtest/gtest.h>

namespace strell {
namespace {

using asio::ip::make_address;
using asio::ip::tcp;

TEST(RequestOrigin, ServesOnlyRequestsAddressedToTheEndpointFromNoForeignPage) {
  const RequestOrigin loopback("localhost:32102", tcp::endpoint(make_address("127.0.0.1"), 32102),
                               {"http://front.example:8080/"});
  const RequestOrigin wildcard("0.0.0.0:32102", tcp::endpoint(make_address("0.0.0.0"), 32102), {});
  const RequestOrigin onPort80("127.0.0.1:80", tcp::endpoint(make_address("127.0.0.1"), 80), {});
  struct Case {
    const char* name;
    const RequestOrigin& endpoint;
    RequestHeaders headers;
    bool served;
  };
  const Case cases[] = {
      {"the front end: own Host, no Origin", loopback, {"127.0.0.1:32102", {}, {}}, true},
      {"configured name, any case", loopback, {"LocalHost:32102", {}, {}}, true},
      {"IPv6 loopback", loopback, {"[::1]:32102", {}, {}}, true},
      {"no Host at all (HTTP/1.0 tool)", loopback, {{}, {}, {}}, true},
      {"rebound name", loopback, {"evil.example:32102", {}, {}}, false},
      {"foreign Host and Origin", loopback, {"evil.example", "http://evil.example", {}}, false},
      {"own Host, foreign Origin (cross-origin form)", loopback, {"127.0.0.1:32102", "http://evil.example", {}}, false},
      {"own Host, opaque Origin", loopback, {"127.0.0.1:32102", "null", {}}, false},
      {"own Host, same origin", loopback, {"127.0.0.1:32102", "http://127.0.0.1:32102", {}}, true},
      {"allowed origin, slash and case ignored", loopback, {"127.0.0.1:32102", "HTTP://front.example:8080", {}}, true},
      {"other port of this host", loopback, {"127.0.0.1:8080", {}, {}}, false},
      {"other port's page", loopback, {"127.0.0.1:32102", "http://localhost:8080", {}}, false},
      {"missing port means 80", loopback, {"localhost", {}, {}}, false},
      {"link or image from another site", loopback, {"127.0.0.1:32102", {}, "cross-site"}, false},
      {"link from another local page", loopback, {"127.0.0.1:32102", {}, "same-site"}, false},
      {"typed into the address bar", loopback, {"127.0.0.1:32102", {}, "none"}, true},
      {"wildcard bind, a local address literal", wildcard, {"192.0.2.7:32102", {}, {}}, true},
      {"wildcard bind, a name", wildcard, {"evil.example:32102", {}, {}}, false},
      {"port 80 without a port", onPort80, {"localhost", {}, {}}, true},
      {"empty Host", loopback, {"", {}, {}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.endpoint.Refusal(c.headers).empty(), c.served) << c.name;
}

}  // namespace
}  // namespace strell
