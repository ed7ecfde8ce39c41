/*
 * Publishes the receiver as a DNS-SD service through avahi-daemon, driven by callbacks on the GLib
 * main loop. Start copies the receiver's data and creates the client; the client's states then
 * reach OnClient, which publishes when the daemon is running and empties the group while the
 * daemon registers its host name again. The outcome of a commit comes back later in OnGroup, and
 * failures end as a printed event in Fail. Both callbacks carry a plain pointer to the
 * Announcement, so it must outlive its client. MachineDeviceId stands apart and derives a stable
 * id from the machine and port.
 */
#include "tools/ovra_receive/announcement.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-glib/glib-watch.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>

#include "tools/ovra_send/event_log.h"

namespace ovra_receive {

Announcement::~Announcement() {
  // The client goes first because its watches and timers live in the poll object freed after it.
  if (client_ != nullptr) avahi_client_free(client_);  // frees the group too
  if (poll_ != nullptr) avahi_glib_poll_free(poll_);
}

void Announcement::Start(const AnnouncedReceiver& receiver) {
  receiver_ = receiver;
  poll_ = avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT);
  // Avahi may call OnClient before avahi_client_new returns, while client_ is still null; this is
  // why OnClient and Publish work with the client they are handed.
  int error = 0;
  // Without a daemon the receiver still takes casts by address: the failure is told, not fatal.
  client_ = avahi_client_new(
      avahi_glib_poll_get(poll_), AVAHI_CLIENT_NO_FAIL,
      [](AvahiClient* c, AvahiClientState s, void* self) { OnClient(c, s, self); }, this, &error);
  if (client_ == nullptr) Fail(avahi_strerror(error));
}

void Announcement::OnClient(AvahiClient* client, int state, void* data) {
  auto* self = static_cast<Announcement*>(data);
  switch (state) {
    case AVAHI_CLIENT_S_RUNNING: self->Publish(client); break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      // Emptying the group lets the next RUNNING state pass the emptiness check in Publish and add
      // the service afresh.
      if (self->group_ != nullptr) avahi_entry_group_reset(self->group_);
      break;
    case AVAHI_CLIENT_CONNECTING: ovra_send::PrintEvent("not announced yet: waiting for avahi-daemon"); break;
    case AVAHI_CLIENT_FAILURE: self->Fail(avahi_strerror(avahi_client_errno(client))); break;
    default: break;
  }
}

void Announcement::Publish(AvahiClient* client) {
  if (group_ == nullptr) {
    group_ = avahi_entry_group_new(
        client, [](AvahiEntryGroup* g, AvahiEntryGroupState s, void* self) { OnGroup(g, s, self); }, this);
    if (group_ == nullptr) return Fail(avahi_strerror(avahi_client_errno(client)));
  }
  // RUNNING can come while the service is still in the group; adding it a second time would clash
  // with itself.
  if (!avahi_entry_group_is_empty(group_)) return;
  const std::string deviceId = "device_id=" + receiver_.deviceId;
  const std::string name = "name=" + receiver_.name;
  const std::string ft = "ft=" + std::to_string(receiver_.ft);
  const std::string resolution = "max_resolution=" + std::to_string(receiver_.maxResolution);
  const std::string framerate = "max_framerate=" + std::to_string(receiver_.maxFramerate);
  // The sender finds a receiver's features by its device id within the service name: the id goes into it.
  const std::string instance = receiver_.name + "-" + receiver_.deviceId;
  // IPv4 only, like the control port's sockets. The null domain and host mean the defaults, and
  // the last nullptr ends the list of TXT strings.
  const int result = avahi_entry_group_add_service(
      group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0), instance.c_str(), "_ovra2._tcp", nullptr,
      nullptr, static_cast<uint16_t>(receiver_.port), deviceId.c_str(), name.c_str(), ft.c_str(), resolution.c_str(),
      framerate.c_str(), nullptr);
  if (result < 0 || avahi_entry_group_commit(group_) < 0)
    Fail(avahi_strerror(result < 0 ? result : avahi_client_errno(client)));
}

void Announcement::OnGroup(AvahiEntryGroup* group, int state, void* data) {
  auto* self = static_cast<Announcement*>(data);
  if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
    ovra_send::PrintEvent("announced as \"" + self->receiver_.name + "-" + self->receiver_.deviceId +
                          "\" (_ovra2._tcp)");
  } else if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE) {
    self->Fail(avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
  }
}

void Announcement::Fail(const std::string& why) { ovra_send::PrintEvent("not announced: " + why); }

std::string MachineDeviceId(int port) {
  std::string machine;
  std::ifstream("/etc/machine-id") >> machine;
  // The port is hashed too, so receivers on ports 8188 and 8189 of one machine get different ids.
  machine += ":" + std::to_string(port);
  unsigned char digest[32];
  size_t length = 0;
  EVP_Q_digest(nullptr, "SHA256", nullptr, machine.data(), machine.size(), digest, &length);
  char hex[13] = {};
  // Six digest bytes give twelve digits. Each write also puts a NUL that the next pair overwrites:
  // bytes 0A and FF give "0A", then "0AFF".
  for (int i = 0; i < 6; ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
  return hex;
}

}  // namespace ovra_receive
