#include "tools/ovra_receive/audio_player.h"

#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace ovra_receive {

AudioPlayer::~AudioPlayer() {
  if (busWatch_ != 0) g_source_remove(busWatch_);
  if (pipeline_ != nullptr) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
}

int AudioPlayer::Open() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    error_ = std::string("no audio port: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return 0;
  }
  // 80 ms of jitter buffer: enough for a LAN's jitter, well under what lips would notice.
  GError* e = nullptr;
  pipeline_ = gst_parse_launch(
      "udpsrc name=source caps=\"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=96\""
      " ! rtpjitterbuffer name=jitter latency=80 drop-on-latency=true ! rtpopusdepay ! opusdec ! audioconvert ! "
      "audioresample"
      " ! pulsesink sync=false",
      &e);
  if (pipeline_ == nullptr || e != nullptr) {
    error_ = std::string("the audio pipeline cannot be built: ") + (e ? e->message : "unknown");
    g_clear_error(&e);
    close(fd);
    return 0;
  }
  // rtpopusdepay takes only a dynamic payload type in its caps, and never looks at the packets' own (37); the jitter
  // buffer asks for the clock rate of each payload type it meets.
  GstElement* jitter = gst_bin_get_by_name(GST_BIN(pipeline_), "jitter");
  g_signal_connect(jitter, "request-pt-map", G_CALLBACK(+[](GstElement*, guint, gpointer) {
                     return gst_caps_from_string("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000");
                   }),
                   nullptr);
  gst_object_unref(jitter);
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
  GSocket* socket = g_socket_new_from_fd(fd, nullptr);
  g_object_set(source, "socket", socket, "close-socket", TRUE, nullptr);
  g_object_unref(socket);
  gst_object_unref(source);
  GstBus* bus = gst_element_get_bus(pipeline_);
  busWatch_ = gst_bus_add_watch(bus, &AudioPlayer::OnBus, this);
  gst_object_unref(bus);
  // A receiver without sound still shows the cast: the port is given all the same, its packets unread.
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    error_ = "the audio output does not start (is PulseAudio running?)";
  }
  return ntohs(address.sin_port);
}

gboolean AudioPlayer::OnBus(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<AudioPlayer*>(data);
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) return TRUE;
  GError* e = nullptr;
  gst_message_parse_error(message, &e, nullptr);
  const std::string text = e ? e->message : "unknown audio error";
  g_clear_error(&e);
  self->busWatch_ = 0;
  if (self->failed_) self->failed_(text);
  return FALSE;
}

}  // namespace ovra_receive
