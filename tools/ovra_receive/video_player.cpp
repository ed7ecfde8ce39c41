#include "tools/ovra_receive/video_player.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <gst/video/videooverlay.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace ovra_receive {

namespace {

// A live cast sends at least a few frames a second; a picture older than this is a stalled stream.
constexpr int64_t kStallMs = 2000;
constexpr int kUdpReceiveBuffer = 8 << 20;
constexpr const char* kRtpCaps = "media=video,encoding-name=H264,clock-rate=90000";

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string SizeCaps(int width, int height) {
  return "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) + ",pixel-aspect-ratio=1/1";
}

int BindAny(int type) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (type == SOCK_STREAM && listen(fd, 2) != 0)) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 ? ntohs(address.sin_port) : 0;
}

}  // namespace

VideoPlayer::~VideoPlayer() {
  StopPipeline();
  if (acceptWatch_ != 0) g_source_remove(acceptWatch_);
  if (stallWatch_ != 0) g_source_remove(stallWatch_);
  if (listener_ >= 0) close(listener_);
}

int VideoPlayer::Open(bool tcp, const std::string& senderIp, int width, int height) {
  tcp_ = tcp;
  senderIp_ = senderIp;
  width_ = width;
  height_ = height;
  const int fd = BindAny(tcp ? SOCK_STREAM : SOCK_DGRAM);
  const int port = fd >= 0 ? PortOf(fd) : 0;
  if (port == 0) {
    error_ = std::string("no video port: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return 0;
  }
  stallWatch_ = g_timeout_add(500, &VideoPlayer::OnWatch, this);
  if (tcp) {
    listener_ = fd;
    acceptWatch_ = g_unix_fd_add(fd, G_IO_IN, &VideoPlayer::OnAccept, this);
    return port;
  }
  // UDP keeps packets in order and evens out their arrival; the sender's address is not known here (RTP has no
  // login), so the port is the only thing that ties the stream to the cast. The jitter buffer may hold more than its
  // latency while the decoder starts: dropping the oldest packets then would drop the first key frame, and the
  // picture would stay black until the next one, seconds later.
  const std::string source = std::string("udpsrc name=source caps=\"application/x-rtp,") + kRtpCaps +
                             "\" ! rtpjitterbuffer name=jitter latency=60";
  if (!Play(source, fd)) return 0;
  return port;
}

gboolean VideoPlayer::OnAccept(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<VideoPlayer*>(data);
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  const int fd = accept4(self->listener_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
  if (fd < 0) return G_SOURCE_CONTINUE;
  char address[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
  // Only the logged-in sender streams; a restarted run of its encoder comes as a new connection.
  if (self->senderIp_ != address) {
    close(fd);
    return G_SOURCE_CONTINUE;
  }
  self->StopPipeline();
  const std::string source =
      std::string("fdsrc name=source ! application/x-rtp-stream,") + kRtpCaps + " ! rtpstreamdepay";
  if (!self->Play(source, fd)) close(fd);
  return G_SOURCE_CONTINUE;
}

bool VideoPlayer::Play(const std::string& source, int fd) {
  // After a lost packet the picture waits for the next key frame instead of showing a broken one: the sender has no
  // way to be asked for one.
  const std::string description =
      source +
      " ! rtph264depay wait-for-keyframe=true ! avdec_h264 ! videoconvert name=convert ! videoscale add-borders=true"
      " ! capsfilter name=size caps=\"" +
      SizeCaps(width_, height_) + "\" ! ximagesink name=sink sync=false handle-events=false";
  GError* e = nullptr;
  pipeline_ = gst_parse_launch(description.c_str(), &e);
  if (pipeline_ == nullptr || e != nullptr) {
    error_ = std::string("the video pipeline cannot be built: ") + (e ? e->message : "unknown");
    g_clear_error(&e);
    if (pipeline_ != nullptr) gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    return false;
  }
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
  if (tcp_) {
    g_object_set(src, "fd", fd, nullptr);
  } else {
    // A key frame of a 1080p picture arrives as a burst of several hundred kilobytes: more than the default
    // receive buffer holds while the pipeline catches up.
    const int bytes = kUdpReceiveBuffer;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    GSocket* socket = g_socket_new_from_fd(fd, nullptr);
    g_object_set(src, "socket", socket, "close-socket", TRUE, nullptr);
    g_object_unref(socket);
  }
  gst_object_unref(src);
  if (GstElement* jitter = gst_bin_get_by_name(GST_BIN(pipeline_), "jitter")) {
    // Payload type 96 or 123: the jitter buffer asks for the clock rate of each one it meets.
    g_signal_connect(jitter, "request-pt-map", G_CALLBACK(+[](GstElement*, guint, gpointer) {
                       return gst_caps_from_string((std::string("application/x-rtp,") + kRtpCaps).c_str());
                     }),
                     nullptr);
    gst_object_unref(jitter);
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
  gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), window_);
  gst_object_unref(sink);
  size_ = gst_bin_get_by_name(GST_BIN(pipeline_), "size");
  GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline_), "convert");
  GstPad* pad = gst_element_get_static_pad(convert, "sink");
  gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    &VideoPlayer::OnFrame, this, nullptr);
  gst_object_unref(pad);
  gst_object_unref(convert);
  GstBus* bus = gst_element_get_bus(pipeline_);
  busWatch_ = gst_bus_add_watch(bus, &VideoPlayer::OnBus, this);
  gst_object_unref(bus);
  lastFrame_ = NowMs();
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    error_ = "the video pipeline does not start";
    StopPipeline();
    return false;
  }
  return true;
}

void VideoPlayer::StopPipeline() {
  if (busWatch_ != 0) g_source_remove(busWatch_);
  busWatch_ = 0;
  if (pipeline_ == nullptr) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  if (tcp_) {
    // fdsrc does not own the connection's descriptor.
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
    int fd = -1;
    g_object_get(src, "fd", &fd, nullptr);
    gst_object_unref(src);
    if (fd > 2) close(fd);
  }
  if (size_ != nullptr) gst_object_unref(size_);
  size_ = nullptr;
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
}

void VideoPlayer::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  if (size_ == nullptr) return;
  GstCaps* caps = gst_caps_from_string(SizeCaps(width, height).c_str());
  g_object_set(size_, "caps", caps, nullptr);
  gst_caps_unref(caps);
}

// On a streaming thread: notes the frame and any new picture format for the loop to report.
GstPadProbeReturn VideoPlayer::OnFrame(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* self = static_cast<VideoPlayer*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    self->lastFrame_ = NowMs();
    return GST_PAD_PROBE_OK;
  }
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure* format = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0, num = 0, den = 1;
    gst_structure_get_int(format, "width", &width);
    gst_structure_get_int(format, "height", &height);
    gst_structure_get_fraction(format, "framerate", &num, &den);
    self->pendingFps_ = den > 0 ? num / den : 0;
    self->pendingHeight_ = height;
    self->pendingWidth_ = width;  // last: the loop takes the format once the width is set
  }
  return GST_PAD_PROBE_OK;
}

gboolean VideoPlayer::OnWatch(gpointer data) {
  auto* self = static_cast<VideoPlayer*>(data);
  if (const int width = self->pendingWidth_.exchange(0); width != 0) {
    self->videoWidth_ = width;
    self->videoHeight_ = self->pendingHeight_;
    if (self->events_.format) self->events_.format(width, self->videoHeight_, self->pendingFps_);
  }
  const bool stalled = !self->paused_ && self->pipeline_ != nullptr && NowMs() - self->lastFrame_ > kStallMs;
  if (self->paused_) self->lastFrame_ = NowMs();
  if (stalled != self->stalled_) {
    self->stalled_ = stalled;
    if (self->events_.stall) self->events_.stall(stalled);
  }
  return G_SOURCE_CONTINUE;
}

gboolean VideoPlayer::OnBus(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<VideoPlayer*>(data);
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR && GST_MESSAGE_TYPE(message) != GST_MESSAGE_EOS) return TRUE;
  std::string text = "the sender closed the video stream";
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* e = nullptr;
    gst_message_parse_error(message, &e, nullptr);
    text = e ? e->message : "unknown video error";
    g_clear_error(&e);
  }
  self->busWatch_ = 0;  // removed by returning FALSE
  // Over TCP the sender reconnects for a restarted run; over UDP the stream has nothing to resume.
  if (self->tcp_) self->StopPipeline();
  if (self->events_.failed) self->events_.failed(text);
  return FALSE;
}

}  // namespace ovra_receive
