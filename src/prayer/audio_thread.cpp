#include "prayer/audio_thread.hpp"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/app.hpp"
#include "core/log.hpp"
#include "core/owned.hpp"
#include "prayer/gst_owned.hpp"

namespace vt::prayer {

namespace {

bool starts_with(std::span<const std::uint8_t> b, std::size_t at, std::string_view sig) {
  return b.size() >= at + sig.size() && std::memcmp(b.data() + at, sig.data(), sig.size()) == 0;
}

// An MPEG audio frame header: 11 sync bits, a defined version and layer, a
// usable bit-rate and sample-rate index.
bool mpeg_frame_at_start(std::span<const std::uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  int version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3;
  int bitrate = b[2] >> 4, rate = (b[2] >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

bool ogg_vorbis(std::span<const std::uint8_t> b) {
  if (!starts_with(b, 0, "OggS") || b.size() < 27) return false;
  std::size_t first_packet = 27 + b[26];
  return starts_with(b, first_packet, "\x01vorbis");
}

}  // namespace

std::optional<AudioFormat> sniff_audio_format(std::span<const std::uint8_t> b) {
  if (starts_with(b, 0, "ID3") || mpeg_frame_at_start(b)) return AudioFormat::Mp3;
  if (starts_with(b, 0, "RIFF") && starts_with(b, 8, "WAVE")) return AudioFormat::Wav;
  if (starts_with(b, 0, "fLaC")) return AudioFormat::Flac;
  if (ogg_vorbis(b)) return AudioFormat::OggVorbis;
  return std::nullopt;
}

double clamp_volume(float volume, double max) {
  if (!std::isfinite(volume)) return 1.0 <= max ? 1.0 : max;
  double v = volume;
  if (v < 0) return 0;
  return v > max ? max : v;
}

namespace {

using CapsPtr = Owned<GstCaps, gst_caps_unref>;
using MessagePtr = Owned<GstMessage, gst_message_unref>;

// A new element's floating reference, sunk: the owner holds the element
// whether or not a bin takes it as well.
GstPtr<GstElement> sunk(GstElement* e) { return GstPtr<GstElement>(e ? GST_ELEMENT(gst_object_ref_sink(e)) : nullptr); }

// decodebin's answer to autoplug-select (the enum is not in a public header).
enum AutoplugSelect { kTry = 0, kExpose = 1, kSkip = 2 };

// Only the demuxers, parsers and decoders of the accepted formats are plugged.
gint allow_factory(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer) {
  static constexpr std::string_view allowed[] = {"id3demux",    "apedemux",  "mpegaudioparse", "mpg123audiodec",
                                                 "wavparse",    "flacparse", "flacdec",        "oggdemux",
                                                 "vorbisparse", "vorbisdec"};
  const char* name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
  for (std::string_view a : allowed)
    if (name && a == name) return kTry;
  return kSkip;
}

void link_decoded(GstElement*, GstPad* pad, gpointer convert) {
  CapsPtr caps(gst_pad_get_current_caps(pad));
  if (!caps) caps.reset(gst_pad_query_caps(pad, nullptr));
  bool raw_audio = caps && gst_caps_get_size(caps.get()) > 0 &&
                   g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)), "audio/x-raw");
  caps.reset();
  if (!raw_audio) return;
  GstPtr<GstPad> sink(gst_element_get_static_pad(GST_ELEMENT(convert), "sink"));
  if (!gst_pad_is_linked(sink.get())) gst_pad_link(pad, sink.get());
}

void free_recording(gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }

// One recording on its own output: built for a Play, torn down (sound stopped,
// output closed) when released.
class Playback {
 public:
  ~Playback() {
    if (pipeline_) gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  }

  static std::unique_ptr<Playback> start(std::vector<std::uint8_t> bytes, float volume, const AudioOutput& output) {
    if (!sniff_audio_format(bytes)) return nullptr;
    auto p = std::unique_ptr<Playback>(new Playback());
    p->pipeline_ = sunk(gst_pipeline_new(nullptr));
    // Held here until the pipeline holds them too; the pipeline keeps them after.
    GstPtr<GstElement> owned[] = {
        sunk(gst_element_factory_make("appsrc", nullptr)),
        sunk(gst_element_factory_make("decodebin", nullptr)),
        sunk(gst_element_factory_make("audioconvert", nullptr)),
        sunk(gst_element_factory_make("audioresample", nullptr)),
        sunk(gst_element_factory_make("volume", nullptr)),
        sunk(output.make_sink ? output.make_sink() : gst_element_factory_make("autoaudiosink", nullptr)),
    };
    bool complete = static_cast<bool>(p->pipeline_);
    for (const auto& e : owned) complete = complete && e;
    if (!complete) return nullptr;
    GstElement* src = owned[0].get();
    GstElement* decode = owned[1].get();
    GstElement* convert = owned[2].get();
    GstElement* resample = owned[3].get();
    GstElement* gain = owned[4].get();
    GstElement* sink = owned[5].get();
    gst_bin_add_many(GST_BIN(p->pipeline_.get()), src, decode, convert, resample, gain, sink, nullptr);
    if (!gst_element_link(src, decode) || !gst_element_link_many(convert, resample, gain, sink, nullptr))
      return nullptr;
    g_signal_connect(decode, "autoplug-select", G_CALLBACK(allow_factory), nullptr);
    g_signal_connect(decode, "pad-added", G_CALLBACK(link_decoded), convert);

    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(gain), "volume");
    double max = spec && G_IS_PARAM_SPEC_DOUBLE(spec) ? G_PARAM_SPEC_DOUBLE(spec)->maximum : 1.0;
    g_object_set(gain, "volume", clamp_volume(volume, max), nullptr);

    auto size = static_cast<gint64>(bytes.size());
    g_object_set(src, "format", GST_FORMAT_BYTES, "stream-type", GST_APP_STREAM_TYPE_STREAM, "size", size, "max-bytes",
                 static_cast<guint64>(bytes.size()), nullptr);
    // The buffer borrows the recording's memory; the recording goes with the buffer.
    auto* held = new std::vector<std::uint8_t>(std::move(bytes));
    GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, held->data(), held->size(), 0,
                                                    held->size(), held, free_recording);
    if (gst_app_src_push_buffer(GST_APP_SRC(src), buffer) != GST_FLOW_OK) return nullptr;
    gst_app_src_end_of_stream(GST_APP_SRC(src));

    p->bus_.reset(gst_element_get_bus(p->pipeline_.get()));
    if (gst_element_set_state(p->pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return nullptr;
    return p;
  }

  // True once the sound has ended by itself or failed to decode or play.
  bool finished() {
    MessagePtr m(gst_bus_pop_filtered(bus_.get(), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    return static_cast<bool>(m);
  }

 private:
  Playback() = default;
  GstPtr<GstElement> pipeline_;
  GstPtr<GstBus> bus_;
};

bool init_gstreamer() {
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr);
  return ok;
}

}  // namespace

void azan_audio_thread(App& app, AudioReceiver rx, AudioOutput output) {
  const bool can_play = init_gstreamer();
  std::unique_ptr<Playback> current;
  for (;;) {
    rx.report_sounding(current != nullptr);
    std::optional<AudioCommand> cmd;
    // While a sound is on, look at its progress between commands; otherwise just wait.
    auto wait = current ? std::chrono::milliseconds(100) : std::chrono::milliseconds(0);
    auto got = rx.wait_for(wait, cmd);
    if (got == AudioReceiver::Wait::Closed) break;
    if (got == AudioReceiver::Wait::TimedOut) {
      // A finished or failed sound is released; that is no stop and sends nothing.
      if (current && current->finished()) current.reset();
      continue;
    }
    if (std::holds_alternative<StopCommand>(*cmd)) {
      current.reset();
      rx.report_sounding(false);  // before the page hears of it
      app.emit("azan-stopped", "null");
      continue;
    }
    auto& play = std::get<PlayCommand>(*cmd);
    current.reset();
    if (can_play) current = Playback::start(std::move(play.data), play.volume, output);
  }
  current.reset();
  rx.report_sounding(false);
  if (output.on_exit) output.on_exit();
}

AudioSender spawn_audio_thread(App& app) { return spawn_audio_thread(app, AudioOutput{}); }

AudioSender spawn_audio_thread(App& app, AudioOutput output) {
  auto [tx, rx] = audio_channel();
  try {
    std::thread([&app, rx = std::move(rx), output = std::move(output)]() mutable {
      azan_audio_thread(app, std::move(rx), std::move(output));
    }).detach();
  } catch (const std::system_error& e) {
    log::error(std::string("failed to spawn thread: ") + e.what());
    std::abort();
  }
  return std::move(tx);
}

}  // namespace vt::prayer
