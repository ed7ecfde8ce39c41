#pragma once
// The token later messages carry: the issued one, or from protocol version 2 on its digest.

#include <string>

namespace ovra {

// Token that messages carry once the receiver speaks protocol version 2 or later: MD5 over a fixed
// 11-character prefix, the issued token and a fixed 5-character suffix, as 32 upper-case hex digits.
// Both ends share the two constants.
inline constexpr char kOvra2TokenDigestPrefix[] = "ovra2-tokon";
inline constexpr char kOvra2TokenDigestSuffix[] = "-sign";
static_assert(sizeof(kOvra2TokenDigestPrefix) - 1 == 11);
static_assert(sizeof(kOvra2TokenDigestSuffix) - 1 == 5);

std::string ovra2TokenDigest(const std::string& token);

// The token for a receiver of the given version: the digest above version 1, else the token itself.
std::string ovra2SessionToken(const std::string& issuedToken, int version);

}  // namespace ovra
