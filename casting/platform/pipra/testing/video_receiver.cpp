/*
 * Decodes an H.264 RTP stream, over UDP or framed in TCP, into RGB frames that the test's thread
 * pulls from an appsink. The constructor builds and starts the pipeline and settles the port,
 * which the sender needs before it can begin; a failure leaves its reason in error_. The two wait
 * methods take frames from the same sink, so a frame seen by one is gone for the other, and both
 * note it in lastFrame_ for failure messages.
 */
#include "casting/platform/pipra/testing/video_receiver.h"

#include <gst/app/gstappsink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "casting/testing/loopback_socket.h"

namespace pipra_testing {
namespace {

constexpr int kTolerance = 60;  // H.264 at a low bitrate shifts flat colours a little

// Applied to each channel alone: an expected 255 accepts 195 and up, an expected 0 accepts up to
// 60.
bool Near(int a, int b) { return std::abs(a - b) <= kTolerance; }

constexpr const char* kRtpFields = "media=video,encoding-name=H264,payload=96,clock-rate=90000";

}  // namespace

VideoReceiver::VideoReceiver(Transport transport) {
  gst_init(nullptr, nullptr);
  // The UDP port is written into the pipeline description, so it must be known before the pipeline
  // exists.
  if (transport == Transport::Udp) port_ = ovra::freeLoopbackPort(SOCK_DGRAM);
  // The TCP server takes a port of the kernel's choice, read back once it listens.
  const std::string source =
      transport == Transport::Udp
          ? "udpsrc address=127.0.0.1 port=" + std::to_string(port_) + " caps=\"application/x-rtp," + kRtpFields + "\""
          : std::string("tcpserversrc name=source host=127.0.0.1 port=0 ! application/x-rtp-stream,") + kRtpFields +
                " ! rtpstreamdepay";
  // The sink keeps the two newest frames and drops older ones, so a test that was busy sees the
  // current picture instead of a backlog. Without sync, frames are handed over as soon as they are
  // decoded.
  const std::string description = source +
                                  " ! rtph264depay ! avdec_h264 ! videoconvert ! video/x-raw,format=RGB"
                                  " ! appsink name=frames sync=false max-buffers=2 drop=true";
  GError* e = nullptr;
  pipeline_ = gst_parse_launch(description.c_str(), &e);
  if (!pipeline_ || e) {
    error_ = e ? e->message : "the receiver pipeline did not build";
    g_clear_error(&e);
    return;
  }
  sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "frames");
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    error_ = "receiver did not start";
    return;
  }
  if (transport == Transport::Tcp) {
    GstElement* server = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
    int port = 0;
    // "port" would still give the 0 that was asked for; "current-port" holds the bound one.
    g_object_get(server, "current-port", &port, nullptr);
    gst_object_unref(server);
    port_ = static_cast<uint16_t>(port);
    if (port_ == 0) error_ = "the TCP receiver does not listen";
  }
}

VideoReceiver::~VideoReceiver() {
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  if (sink_) gst_object_unref(sink_);
  if (pipeline_) gst_object_unref(pipeline_);
}

// Frames of another size are passed over rather than failing the wait, since after a live change
// some of the old size may still arrive. Only a frame with both the right size and the right
// colour at the probe ends it early.
bool VideoReceiver::WaitForColour(int x, int y, Rgb colour, int width, int height, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (sink_ && std::chrono::steady_clock::now() < deadline) {
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 100 * GST_MSECOND);
    if (!sample) continue;
    const GstStructure* format = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int frameWidth = 0, frameHeight = 0;
    gst_structure_get_int(format, "width", &frameWidth);
    gst_structure_get_int(format, "height", &frameHeight);
    GstMapInfo map;
    bool found = false;
    // The probe is checked against the size before mapping, which comes last so that the buffer is
    // mapped only in the branch that unmaps it.
    if (frameWidth == width && frameHeight == height && x < width && y < height &&
        gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
      // RGB rows are padded to a multiple of four bytes: a width of 10 gives 30, padded to 32. For
      // the probe 80,60 in a 160 wide frame the stride is 480 and the offset 60 * 480 + 240 =
      // 29040.
      const size_t stride = GST_ROUND_UP_4(width * 3);
      const guint8* pixel = map.data + y * stride + x * 3;
      found = Near(pixel[0], colour.r) && Near(pixel[1], colour.g) && Near(pixel[2], colour.b);
      lastFrame_ = std::to_string(frameWidth) + "x" + std::to_string(frameHeight) + " with (" +
                   std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]) +
                   ") at the probe";
      gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    } else {
      lastFrame_ = std::to_string(frameWidth) + "x" + std::to_string(frameHeight);
    }
    gst_sample_unref(sample);
    if (found) return true;
  }
  return false;
}

// Takes the first frame of whatever size, which may have been decoded before the call, as the sink
// holds up to two.
std::optional<std::pair<int, int>> VideoReceiver::WaitForFrame(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (sink_ && std::chrono::steady_clock::now() < deadline) {
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 100 * GST_MSECOND);
    if (!sample) continue;
    const GstStructure* format = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int width = 0, height = 0;
    gst_structure_get_int(format, "width", &width);
    gst_structure_get_int(format, "height", &height);
    // `format` belongs to the sample's caps, so the size is read out before the sample is
    // released.
    gst_sample_unref(sample);
    lastFrame_ = std::to_string(width) + "x" + std::to_string(height);
    return std::make_pair(width, height);
  }
  return std::nullopt;
}

}  // namespace pipra_testing
