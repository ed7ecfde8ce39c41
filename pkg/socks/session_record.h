#pragma once
// The session record, one compact JSON line per finished session.
#include <string>

namespace socks {

class baseSession;

// The record of `session` as far as it got.
std::string SessionRecord(const baseSession& session);

}  // namespace socks
