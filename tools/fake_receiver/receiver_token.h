#pragma once
// The token a receiver issues and then expects back, computed apart from the sender's code.

#include <string>

namespace fake_receiver {

// MD5 of the two constants both ends share around the issued token, as 32 upper-case hex digits.
std::string tokenDigest(const std::string& issuedToken);

// What later messages carry: the digest from protocol version 2 on, else the issued token.
std::string sessionToken(const std::string& issuedToken, int version);

}  // namespace fake_receiver
