/*
 * Runs the deny rules, the token check and the token file reader directly, with requests built by
 * hand and no server or socket. Tables pair an input with its expected verdict, so a further edge
 * case is one more row. Just the token file test touches the disk, and it deletes what it wrote.
 */
#include "app/strell-gateway/policies.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "pkg/socks/errors.h"

namespace gateway {
namespace {

// An empty `ip` stands for a name left unresolved. The port is the same in every request, so that
// cases differ in address and name alone.
socks::Request requestTo(std::vector<uint8_t> ip, std::string name = "") {
  socks::Request r;
  r.DestAddr.IP = std::move(ip);
  r.DestAddr.FQDN = std::move(name);
  r.DestAddr.Port = 80;
  return r;
}

TEST(DenyRanges, RefusesOnlyDestinationsInside) {
  std::vector<Network> denied;
  for (const char* text : {"10.0.0.0/8", "192.168.1.0/24", "fd00::/8", "127.0.0.0/8", "::1/128"}) {
    auto net = ParseNetwork(text);
    // Stops the test at once: with a range missing, the cases below would fail for a reason that
    // has nothing to do with the rules.
    ASSERT_FALSE(net.err) << text;
    denied.push_back(net.value);
  }
  DenyRanges rules(denied);
  struct Case {
    std::vector<uint8_t> ip;
    bool allowed;
    std::string name = "";
  } cases[] = {
      {{10, 1, 2, 3}, false},
      {{11, 0, 0, 1}, true},
      {{192, 168, 1, 200}, false},
      {{192, 168, 2, 1}, true},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 9, 9, 9}, false},  // IPv4-mapped
      {{0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
      {{0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true},
      {{127, 0, 0, 1}, false},
      {{0, 0, 0, 0}, false},                                            // dials this host
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},        // [::] dials this host
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0}, false},  // ::ffff:0.0.0.0
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 1, 2, 3}, false},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
      {{1, 0, 0, 0}, true},
      {{}, false, "unresolved.example"},            // nothing to check the name against
      {{127, 0, 0, 1}, false, "resolved.example"},  // the resolved address counts, not the name
      {{1, 2, 3, 4}, true, "resolved.example"},
  };
  for (const auto& c : cases) {
    socks::Request r = requestTo(c.ip, c.name);
    EXPECT_EQ(rules.Allow({}, r).second, c.allowed) << r.DestAddr.String();
  }
  // The same name is refused above, where ranges are denied; with none there is no address check
  // that it could slip past.
  EXPECT_TRUE(DenyRanges({}).Allow({}, requestTo({}, "unresolved.example")).second) << "no ranges, nothing refused";
  // An IPv4 prefix ends at 32, so 33 is the first length out of range. The error's text is pinned,
  // input included.
  EXPECT_EQ(ParseNetwork("10.0.0.0/33").err.Text(), "invalid CIDR address: 10.0.0.0/33");
  EXPECT_TRUE(ParseNetwork("nonsense").err);
}

TEST(TokenAuthenticator, AcceptsOnlyConfiguredTokensAndRefusesNearMisses) {
  TokenAuthenticator auth({"alpha", "beta-0123456789abcdef"});
  struct Case {
    std::string token;
    bool accepted;
  };
  // The NUL case gives its length, 6, explicitly: built from the bare literal, the string would
  // end at the NUL, equal "alpha" and be accepted.
  const Case cases[] = {
      {"alpha", true},
      {"beta-0123456789abcdef", true},
      {"gamma", false},
      {"", false},
      {"alph", false},                     // a prefix
      {"alphaa", false},                   // one byte more
      {std::string("alpha\0", 6), false},  // a NUL behind it
      {"Alpha", false},                    // first byte differs
      {"beta-0123456789abcdeF", false},    // last byte differs
      {"beta-0123456789abcdef-", false},
  };
  for (const auto& c : cases) {
    socks::Request r;
    r.Client = std::make_shared<socks::ClientV1>();
    r.Client->Token = c.token;
    // An empty Error means accepted. A refused token must give exactly ErrAuthFailed, not just
    // some error.
    EXPECT_EQ(auth.Authenticate(r), c.accepted ? util::Error() : socks::ErrAuthFailed) << c.token;
  }
  socks::Request noClient;
  EXPECT_EQ(auth.Authenticate(noClient), socks::ErrAuthFailed);

  // A fleet's set of many tokens: each of them is found, and none besides.
  std::set<std::string> many;
  for (int i = 0; i < 5000; ++i) many.insert("user-" + std::to_string(i));
  TokenAuthenticator fleet(many);
  // Asks for twice as many names as there are tokens: user-0 to user-4999 must be found, user-5000
  // to user-9999 must not.
  for (int i = 0; i < 10000; ++i) {
    socks::Request r;
    r.Client = std::make_shared<socks::ClientV1>();
    r.Client->Token = "user-" + std::to_string(i);
    EXPECT_EQ(!fleet.Authenticate(r), i < 5000) << r.Client->Token;
  }
}

TEST(TokenFile, OneTokenPerLine) {
  std::string path = testing::TempDir() + "/tokens.txt";
  // The temporary stream closes at the end of this statement, so the text is in the file before it
  // is read. Spaces around a token and the "\r" of a CRLF ending must not become part of it.
  std::ofstream(path) << "# accepted tokens\n alpha \n\nbeta\r\n";
  auto tokens = ReadTokenFile(path);
  ASSERT_FALSE(tokens.err);
  EXPECT_EQ(tokens.value, (std::set<std::string>{"alpha", "beta"}));
  std::remove(path.c_str());
  EXPECT_NE(ReadTokenFile(path).err.Text().find("open " + path), std::string::npos);
}

}  // namespace
}  // namespace gateway
