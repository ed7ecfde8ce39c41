#include "casting/platform/pipra/tcp_connect.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

namespace pipra {

GSocketConnection* ConnectTcp(const std::string& host, uint16_t port, std::chrono::seconds limit, std::string& error) {
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, static_cast<guint>(limit.count()));
  // The receiver is on the local network: straight to it, never through a proxy the desktop's settings name.
  g_socket_client_set_enable_proxy(client, FALSE);
  GError* e = nullptr;
  GSocketConnection* connection = g_socket_client_connect_to_host(client, host.c_str(), port, nullptr, &e);
  g_object_unref(client);
  if (!connection) {
    error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + (e ? e->message : "unknown error");
    g_clear_error(&e);
    return nullptr;
  }
  // Frames leave as they are encoded: waiting to fill segments would add latency the receiver sees.
  g_socket_set_option(g_socket_connection_get_socket(connection), IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
  return connection;
}

}  // namespace pipra
