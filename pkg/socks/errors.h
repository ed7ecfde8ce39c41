#pragma once
#include "pkg/util/error.h"

namespace socks {

extern const util::Error ErrAuthFailed;
// Wrapped by the gateway's refusal as the client reads it; the refusal's text is the gateway's reason.
extern const util::Error ErrRefusedByGateway;
extern const util::Error ErrNoPermission;
extern const util::Error ErrLocalRead;
extern const util::Error ErrLocalWrite;
extern const util::Error ErrRemoteRead;
extern const util::Error ErrRemoteWrite;
extern const util::Error ErrUnrecognizedAddrType;
// The gateway's answer to a login from an address that must wait after failed logins.
extern const util::Error ErrLoginThrottled;

// Largest token, open identifier or rejection reason accepted from the wire. The length fields are
// 32-bit; without a bound a peer could make us reserve gigabytes before sending a byte.
constexpr uint32_t kMaxFieldLength = 64 * 1024;

}  // namespace socks
