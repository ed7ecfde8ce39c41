// The receiver's DNS-SD announcement ("_ovra2._tcp") through the system's avahi-daemon, with the TXT record a
// sender's discovery reads: device id, name, transport abilities, largest picture and frame rate.
#pragma once

#include <string>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiGLibPoll;

namespace ovra_receive {

struct AnnouncedReceiver {
  std::string name;      // the service's instance name
  std::string deviceId;  // 12 characters
  int port = 0;
  int ft = 0;             // transport abilities, as a sender's login passes them on
  int maxResolution = 0;  // 0: 1920 x 1080
  int maxFramerate = 60;
};

class Announcement {
 public:
  Announcement() = default;
  ~Announcement();
  Announcement(const Announcement&) = delete;
  Announcement& operator=(const Announcement&) = delete;

  // Starts announcing on the GLib main loop; events tell when it is established or fails.
  void Start(const AnnouncedReceiver& receiver);

 private:
  static void OnClient(AvahiClient* client, int state, void* self);
  static void OnGroup(AvahiEntryGroup* group, int state, void* self);
  void Publish(AvahiClient* client);
  void Fail(const std::string& why);

  AnnouncedReceiver receiver_;
  AvahiGLibPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;
};

// Twelve upper-case hex digits that stay the same for this machine and port.
std::string MachineDeviceId(int port);

}  // namespace ovra_receive
