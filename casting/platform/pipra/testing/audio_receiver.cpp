/*
 * Runs a GStreamer pipeline that takes Opus RTP from loopback and ends in mono 16-bit samples at
 * an appsink. A probe right behind the socket counts packets on the streaming thread, while the
 * test's thread pulls decoded sound through Peak, which WaitForSound repeats in short slices. The
 * counters are atomic because both threads touch them. A failed constructor leaves its reason in
 * error_, and the destructor and Peak cope with pointers left null.
 */
#include "casting/platform/pipra/testing/audio_receiver.h"

#include <gst/app/gstappsink.h>
#include <gst/rtp/gstrtpbuffer.h>

#include <algorithm>
#include <cstdlib>

namespace pipra_testing {

AudioReceiver::AudioReceiver(unsigned payloadType) : payloadType_(payloadType) {
  gst_init(nullptr, nullptr);
  // rtpopusdepay accepts only a dynamic payload type in its caps; it does not look at the packets' own.
  const std::string description =
      "udpsrc name=source address=127.0.0.1 port=0"
      " caps=\"application/x-rtp,media=audio,encoding-name=OPUS,payload=96,clock-rate=48000\""
      " ! rtpopusdepay ! opusdec ! audioconvert ! audio/x-raw,format=S16LE,channels=1"
      " ! appsink name=sound sync=false max-buffers=50 drop=true";
  GError* e = nullptr;
  pipeline_ = gst_parse_launch(description.c_str(), &e);
  // A parse can return a partial pipeline together with an error, so both are checked; the
  // destructor releases the partial one.
  if (!pipeline_ || e) {
    error_ = e ? e->message : "the receiver pipeline did not build";
    g_clear_error(&e);
    return;
  }
  sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sound");
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
  GstPad* packets = gst_element_get_static_pad(source, "src");
  // Attached before the pipeline plays, so no packet passes uncounted.
  gst_pad_add_probe(packets, GST_PAD_PROBE_TYPE_BUFFER, NotePacket, this, nullptr);
  gst_object_unref(packets);
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    error_ = "receiver did not start";
  } else {
    int port = 0;
    g_object_get(source, "port", &port, nullptr);  // the port the socket was bound to
    port_ = static_cast<uint16_t>(port);
    if (port_ == 0) error_ = "the receiver has no port";
  }
  gst_object_unref(source);
}

AudioReceiver::~AudioReceiver() {
  // Stopping ends the streaming threads, so NotePacket can no longer run on this object when its
  // members go.
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  if (sink_) gst_object_unref(sink_);
  if (pipeline_) gst_object_unref(pipeline_);
}

// A buffer that does not map as RTP counts as a packet and a stray, and is dropped. One of another
// payload type is also a stray but goes on to the decoder, so hearing sound does not prove the
// type was right.
GstPadProbeReturn AudioReceiver::NotePacket(GstPad*, GstPadProbeInfo* info, gpointer self) {
  auto* receiver = static_cast<AudioReceiver*>(self);
  GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
  ++receiver->packets_;
  if (!gst_rtp_buffer_map(GST_PAD_PROBE_INFO_BUFFER(info), GST_MAP_READ, &rtp)) {
    ++receiver->strays_;
    return GST_PAD_PROBE_DROP;
  }
  if (gst_rtp_buffer_get_payload_type(&rtp) != receiver->payloadType_) ++receiver->strays_;
  gst_rtp_buffer_unmap(&rtp);
  return GST_PAD_PROBE_OK;
}

// Listens for the whole period even after a loud sample. A sample of 16384 gives 0.5; widening to
// int first lets -32768 become 32768, which gives 1.0.
double AudioReceiver::Peak(std::chrono::milliseconds period) {
  int peak = 0;
  const auto deadline = std::chrono::steady_clock::now() + period;
  while (sink_ && std::chrono::steady_clock::now() < deadline) {
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 50 * GST_MSECOND);
    if (!sample) continue;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* samples = reinterpret_cast<const int16_t*>(map.data);
      for (size_t i = 0; i < map.size / 2; ++i) peak = std::max(peak, std::abs(int(samples[i])));
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
  }
  return peak / 32768.0;
}

// Slices of 100 ms let it return soon after the sound starts rather than at the limit.
bool AudioReceiver::WaitForSound(double level, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Peak(std::chrono::milliseconds(100)) >= level) return true;
  }
  return false;
}

}  // namespace pipra_testing
