#include "pkg/socks/protocol.h"

#include <array>

#include "pkg/socks/errors.h"
#include "pkg/socks/session.h"

namespace socks {
namespace {

using util::Error;

constexpr std::array<uint8_t, 2> kAuthSucceeded = {0x01, 0x00};
constexpr std::array<uint8_t, 2> kNoAuthRequired = {0x05, 0x00};

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

uint32_t getU32(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }

// Bytes of a length-prefixed field read at a time: what the field holds grows with what has
// arrived, not with the length announced.
constexpr size_t kFieldStep = 1024;

// Reads a 32-bit length and then that many bytes as text, refusing lengths above the bound.
asio::awaitable<util::Result<std::string>> readLengthPrefixed(util::Conn& conn, const char* what) {
  std::array<uint8_t, 4> len{};
  if (auto r = co_await util::ReadFull(conn, len); r.err) co_return util::Result<std::string>{{}, r.err};
  uint32_t n = getU32(len.data());
  if (n > kMaxFieldLength)
    co_return util::Result<std::string>{{}, Error::Format("%s length %u exceeds the limit of %u bytes", what, n, kMaxFieldLength)};
  std::string text;
  while (text.size() < n) {
    size_t at = text.size(), step = std::min<size_t>(n - at, kFieldStep);
    text.resize(at + step);
    auto r = co_await util::ReadFull(conn, std::span(reinterpret_cast<uint8_t*>(text.data() + at), step));
    if (r.err) co_return util::Result<std::string>{{}, at > 0 && r.err.Is(util::ErrEOF) ? util::ErrUnexpectedEOF : r.err};
  }
  co_return util::Result<std::string>{std::move(text), {}};
}

asio::awaitable<Error> writeAll(util::Conn& conn, std::vector<uint8_t> bytes) {
  auto r = co_await conn.Write(bytes);
  co_return r.err;
}

}  // namespace

std::string HexText(std::span<const uint8_t> bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::string ByteList(std::span<const uint8_t> bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += " ";
    out += std::to_string(bytes[i]);
  }
  return out + "]";
}

std::vector<uint8_t> protocolV5::EncodeAuth(const std::string& token, const std::string& openid,
                                            std::span<const uint8_t> logId) {
  std::vector<uint8_t> out;
  out.reserve(25 + token.size() + openid.size());
  out.push_back(0x01);
  uint8_t id[16] = {};
  std::copy_n(logId.begin(), std::min<size_t>(16, logId.size()), id);
  out.insert(out.end(), id, id + 16);
  putU32(out, static_cast<uint32_t>(token.size()));
  out.insert(out.end(), token.begin(), token.end());
  putU32(out, static_cast<uint32_t>(openid.size()));
  out.insert(out.end(), openid.begin(), openid.end());
  return out;
}

protocolV5::Result protocolV5::SendAuth(util::Conn& conn, int, const std::string& token, const std::string& openid,
                                        std::span<const uint8_t> logId) const {
  co_return co_await writeAll(conn, EncodeAuth(token, openid, logId));
}

asio::awaitable<util::Result<AuthInfo>> protocolV5::Identify(util::Conn& conn) const {
  using R = util::Result<AuthInfo>;
  AuthInfo info;
  std::array<uint8_t, 17> head{};
  if (auto r = co_await util::ReadFull(conn, std::span(head.data(), 1)); r.err) co_return R{{}, r.err};
  if (head[0] != 1) co_return R{{}, Error::Format("invalid protoc version %d", head[0])};
  if (auto r = co_await util::ReadFull(conn, std::span(head.data() + 1, 16)); r.err) co_return R{{}, r.err};
  info.Version = head[0];
  info.LogId = HexText(std::span(head.data() + 1, 16));
  auto token = co_await readLengthPrefixed(conn, "token");
  if (token.err) co_return R{{}, token.err};
  auto openid = co_await readLengthPrefixed(conn, "openid");
  if (openid.err) co_return R{{}, openid.err};
  info.Token = std::move(token.value);
  info.Openid = std::move(openid.value);
  co_return R{std::move(info), {}};
}

protocolV5::Result protocolV5::AuthCheck(util::Conn& conn) const {
  std::array<uint8_t, 2> reply{};
  if (auto r = co_await util::ReadFull(conn, reply); r.err) co_return r.err;
  switch (reply[1]) {
    case 0x00:
      co_return Error();
    case 0xFF: {
      auto reason = co_await readLengthPrefixed(conn, "reason");
      if (reason.err) co_return reason.err;
      co_return Error::WrapText(ErrRefusedByGateway, std::move(reason.value));
    }
    default:
      co_return Error::Format("unknown auth response type %s", ByteList(reply).c_str());
  }
}

protocolV5::Result protocolV5::SendReplyAuthSucc(util::Conn& conn) const {
  co_return co_await writeAll(conn, std::vector<uint8_t>(kAuthSucceeded.begin(), kAuthSucceeded.end()));
}

protocolV5::Result protocolV5::SendReplyAuthFailed(util::Conn& conn, const Error& err) const {
  if (!err) co_return Error();
  std::vector<uint8_t> out = {0x01, 0xFF};
  putU32(out, static_cast<uint32_t>(err.Text().size()));
  out.insert(out.end(), err.Text().begin(), err.Text().end());
  if (Error werr = co_await writeAll(conn, std::move(out)))
    co_return Error::WrapText(werr, util::Sprintf("socks: failed protoc.SendReplyAuthFailed %s:%s", werr.c_str(), err.c_str()));
  co_return err;
}

protocolV5::Result protocolV5::Version(util::Conn& conn) const {
  std::array<uint8_t, 1> v{};
  if (auto r = co_await util::ReadFull(conn, v); r.err) co_return Error::Wrap(r.err, "failed to get version byte: ");
  if (v[0] != 5) co_return Error::Format("unsupported SOCKS version: %s", ByteList(v).c_str());
  co_return Error();
}

protocolV5::Result protocolV5::ReadMethods(baseSession& session) const {
  util::Conn& conn = *session.lconn;
  std::array<uint8_t, 1> n{};
  if (auto r = co_await util::ReadFull(conn, n); r.err) co_return r.err;
  std::vector<uint8_t> methods(n[0]);
  auto r = co_await util::ReadFull(conn, methods);
  co_return r.err;
}

protocolV5::Result protocolV5::NoSocks5Auth(baseSession& session) const {
  if (Error err = co_await ReadMethods(session)) co_return Error::Wrap(err, "failed to get auth methods: ");
  if (Error err = co_await writeAll(*session.lconn, std::vector<uint8_t>(kNoAuthRequired.begin(), kNoAuthRequired.end())))
    co_return Error::Wrap(err, "failed to write no auth reply: ");
  co_return Error();
}

asio::awaitable<util::Result<ReplyMethod>> protocolV5::ReadMethodReply(util::Conn& conn) const {
  std::array<uint8_t, 2> b{};
  if (auto r = co_await util::ReadFull(conn, b); r.err) co_return util::Result<ReplyMethod>{{}, r.err};
  co_return util::Result<ReplyMethod>{{b[0], b[1]}, {}};
}

Request protocolV5::NewRequest(util::Conn& conn) const {
  Request req;
  if (auto remote = conn.RemoteAddr()) req.RemoteAddr = AddrSpec::FromEndpoint(*remote);
  return req;
}

asio::awaitable<util::Result<AddrSpec>> protocolV5::readAddrSpec(util::Conn& conn) {
  using R = util::Result<AddrSpec>;
  AddrSpec spec;
  std::array<uint8_t, 1> atyp{};
  if (auto r = co_await util::ReadFull(conn, atyp); r.err) co_return R{{}, r.err};
  switch (atyp[0]) {
    case 0x01:
    case 0x04: {
      spec.IP.resize(atyp[0] == 0x01 ? 4 : 16);
      if (auto r = co_await util::ReadFull(conn, spec.IP); r.err) co_return R{{}, r.err};
      break;
    }
    case 0x03: {
      std::array<uint8_t, 1> len{};
      if (auto r = co_await util::ReadFull(conn, len); r.err) co_return R{{}, r.err};
      spec.FQDN.resize(len[0]);
      auto r = co_await util::ReadFull(conn, std::span(reinterpret_cast<uint8_t*>(spec.FQDN.data()), len[0]));
      if (r.err) co_return R{{}, r.err};
      // An empty name would be dialled as this host; a NUL would cut the name short where it is
      // looked up and logged. Neither names a destination.
      if (spec.FQDN.empty()) co_return R{{}, Error::Wrap(ErrUnrecognizedAddrType, "empty domain name: ")};
      if (spec.FQDN.find('\0') != std::string::npos)
        co_return R{{}, Error::Wrap(ErrUnrecognizedAddrType, "domain name with a NUL byte: ")};
      break;
    }
    default:
      co_return R{{}, ErrUnrecognizedAddrType};
  }
  std::array<uint8_t, 2> port{};
  if (auto r = co_await util::ReadFull(conn, port); r.err) co_return R{{}, r.err};
  spec.Port = port[0] << 8 | port[1];
  co_return R{std::move(spec), {}};
}

protocolV5::Result protocolV5::ParseRequestHeader(util::Conn& conn, Request& request) const {
  if (Error err = co_await Version(conn)) co_return err;
  std::array<uint8_t, 2> head{};
  if (auto r = co_await util::ReadFull(conn, head); r.err)
    co_return Error::Wrap(r.err, "failed to get command version: ");
  auto addr = co_await readAddrSpec(conn);
  if (addr.err) co_return Error::Wrap(addr.err, "failed to readAddrSpec: ");
  request.version = 5;
  request.command = head[0];
  request.DestAddr = std::move(addr.value);
  co_return Error();
}

util::Result<std::vector<uint8_t>> protocolV5::EncodeReply(uint8_t rep, const std::optional<AddrSpec>& addr) {
  std::vector<uint8_t> out;
  out.reserve(4 + 1 + 255 + 2);
  out.insert(out.end(), {0x05, rep, 0x00});
  int port = 0;
  if (!addr) {
    out.insert(out.end(), {0x01, 0, 0, 0, 0});
  } else {
    port = addr->Port;
    if (addr->FQDN.size() > 255) {
      return {{}, Error::Format("Failed to format address: %s", addr->String().c_str())};
    } else if (!addr->FQDN.empty()) {
      out.push_back(0x03);
      out.push_back(static_cast<uint8_t>(addr->FQDN.size()));
      out.insert(out.end(), addr->FQDN.begin(), addr->FQDN.end());
    } else if (addr->IP.size() == 4 || (addr->IP.size() == 16 && addr->IPText().find(':') == std::string::npos)) {
      out.push_back(0x01);
      out.insert(out.end(), addr->IP.end() - 4, addr->IP.end());
    } else if (addr->IP.size() == 16) {
      out.push_back(0x04);
      out.insert(out.end(), addr->IP.begin(), addr->IP.end());
    } else {
      return {{}, Error::Format("Failed to format address: %s", addr->String().c_str())};
    }
  }
  out.push_back(uint8_t(port >> 8));
  out.push_back(uint8_t(port));
  return {std::move(out), {}};
}

std::vector<uint8_t> protocolV5::EncodeConnect(const AddrSpec& addr) {
  std::vector<uint8_t> out = {0x05, 0x01, 0x00};
  // A request has the reply's layout, with the command where the reply has its code.
  auto request = EncodeReply(0x01, addr);
  out.insert(out.end(), request.value.begin(), request.value.end());
  return out;
}

protocolV5::Result protocolV5::SendReply(util::Conn& conn, uint8_t rep, const std::optional<AddrSpec>& addr) const {
  auto encoded = EncodeReply(rep, addr);
  if (encoded.err) co_return encoded.err;
  co_return co_await writeAll(conn, std::move(encoded.value));
}

asio::awaitable<util::Result<std::shared_ptr<ClientV1>>> protocolV5::NewClient(baseSession& session) const {
  using R = util::Result<std::shared_ptr<ClientV1>>;
  auto info = co_await Identify(*session.lconn);
  if (info.err) co_return R{nullptr, Error::Wrap(info.err, "failed to Identify connect: ")};
  auto client = std::make_shared<ClientV1>();
  client->Token = info.value.Token;
  client->Openid = info.value.Openid;
  client->LogId = info.value.LogId;
  client->Version = info.value.Version;
  client->Hostname = HostName();
  client->sess = &session;
  session.authInfo = std::make_shared<AuthInfo>(std::move(info.value));
  co_return R{std::move(client), {}};
}

}  // namespace socks
