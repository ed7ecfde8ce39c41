#pragma once
// Whether this process may create a TUN adapter and change addresses and routes: global mode's one privilege.

namespace tun2socks {

// True when CAP_NET_ADMIN is in the effective set, whether strell runs as root or as a user given the
// capability (ambient, as the global-mode service does).
bool HasNetAdmin();

}  // namespace tun2socks
