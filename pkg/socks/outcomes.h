#pragma once
// Why sessions end early, by reason, as the metrics pages count them. Each reason has a fixed
// name that becomes the "reason" label.
#include <array>
#include <cstddef>

#include "pkg/util/error.h"

namespace socks {

// The gateway answered the client with a refusal.
// Throttled: the client's address failed too many logins and must wait before its next.
enum class Refusal : size_t { BadToken, DeniedDestination, LookupFailed, DialFailed, BadRequest, Throttled };
inline constexpr std::array<const char*, 6> kRefusalNames = {"bad_token",   "denied_destination", "lookup_failed",
                                                             "dial_failed", "bad_request",        "throttled"};

// The gateway's handshake with a client ended before a request was read.
enum class HandshakeFailure : size_t { Timeout, Closed, Malformed };
inline constexpr std::array<const char*, 3> kHandshakeFailureNames = {"timeout", "closed", "malformed"};

// A connection the gateway closed before its PROXY protocol header was taken: its peer may not
// speak for others, or the header came late, never or malformed.
enum class ProxyRefusal : size_t { UntrustedPeer, Timeout, Closed, Malformed };
inline constexpr std::array<const char*, 4> kProxyRefusalNames = {"untrusted_peer", "timeout", "closed", "malformed"};

// What went wrong for the client: the gateway could not be dialled, refused the token or the
// application's request, could not or would not reach the target, or answered late or in a way
// that made no sense.
enum class ClientFailure : size_t { GatewayUnreachable, RefusedToken, RefusedRequest, TargetRefused, HandshakeFailed };
inline constexpr std::array<const char*, 5> kClientFailureNames = {
    "gateway_unreachable", "refused_token", "refused_request", "target_refused", "handshake_failed"};

// Sorts a handshake read's error: the deadline passed, the peer went away, or its bytes made no
// sense.
HandshakeFailure ClassifyHandshakeError(const util::Error& err);

}  // namespace socks
