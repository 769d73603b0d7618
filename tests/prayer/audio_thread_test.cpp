// The audio thread on a sink of the test's own (fakesink, synchronised to the
// clock so that a sound lasts as long as it would on a device).
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "core/glib_owned.hpp"
#include "prayer/audio_thread.hpp"
#include "prayer/gst_owned.hpp"
#include "shell/headless_app.hpp"

namespace vt::prayer {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// 16-bit mono PCM in a RIFF/WAVE container.
Bytes wav(double seconds, int rate = 8000) {
  // The fraction of a sample is cut off. At the default rate wav(3.0) gives 24000 samples and
  // 48000 bytes of data, wav(0.05) only 400 samples and 800 bytes.
  const std::uint32_t samples = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t data_len = samples * 2;
  Bytes b;
  auto put = [&](const void* p, std::size_t n) {
    b.insert(b.end(), (const std::uint8_t*)p, (const std::uint8_t*)p + n);
  };
  // The integer goes in just as it lies in memory, so the little-endian fields of RIFF rely on a
  // little-endian host.
  auto u32 = [&](std::uint32_t v) { put(&v, 4); };
  auto u16 = [&](std::uint16_t v) { put(&v, 2); };
  put("RIFF", 4);
  // The RIFF size leaves out its own 8 bytes: the 44-byte header counts as 36, so 48000 bytes of
  // data give 48036.
  u32(36 + data_len);
  put("WAVE", 4);
  put("fmt ", 4);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  put("data", 4);
  u32(data_len);
  // 8000 is about a quarter of full scale, so no sample overflows. The cast goes through the
  // signed type first, because turning a negative double straight into an unsigned integer is
  // undefined.
  for (std::uint32_t i = 0; i < samples; ++i)
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.3))));
  return b;
}

// Encodes a short tone through "<encoder chain>", e.g. "lamemp3enc"; empty when
// the encoder is not installed.
Bytes encode(const std::string& chain) {
  // gst_init_check reports failure where gst_init would end the process, and calling it again once
  // GStreamer is up does no harm.
  if (!gst_init_check(nullptr, nullptr, nullptr)) return {};
  // The source stops after 20 buffers, so the stream ends and the pull loop below can finish. With
  // sync=false the sink hands samples over as fast as they are encoded instead of at playing
  // speed.
  std::string desc = "audiotestsrc num-buffers=20 samplesperbuffer=1024 ! audioconvert ! audioresample ! " + chain +
                     " ! appsink name=out sync=false";
  GErrorPtr err;
  GstPtr<GstElement> p(gst_parse_launch(desc.c_str(), err.out()));
  // gst_parse_launch can return a partly built pipeline together with an error, so a non-null
  // pointer alone does not prove that each element was found.
  if (!p || err) return {};
  GstPtr<GstElement> out(gst_bin_get_by_name(GST_BIN(p.get()), "out"));
  Bytes bytes;
  gst_element_set_state(p.get(), GST_STATE_PLAYING);
  // The pull gives null at the end of the stream and also after 5 seconds without a sample, so a
  // stalled encoder cannot hang the test. Each sample is owned here and has to be released.
  while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(out.get()), 5 * GST_SECOND)) {
    GstMapInfo m;
    GstBuffer* buf = gst_sample_get_buffer(s);
    if (gst_buffer_map(buf, &m, GST_MAP_READ)) {
      // The bytes are copied out now because the mapped pointer is valid only until the unmap.
      bytes.insert(bytes.end(), m.data, m.data + m.size);
      gst_buffer_unmap(buf, &m);
    }
    gst_sample_unref(s);
  }
  // A GStreamer element has to be back in the NULL state before its last reference goes, which
  // happens when p leaves scope.
  gst_element_set_state(p.get(), GST_STATE_NULL);
  return bytes;
}

// What happened on the sinks the thread built.
struct Sinks {
  // The counters are atomic because GStreamer calls on_handoff from a streaming thread while the
  // test thread polls them. They add up over all sinks of one test, so a test that plays twice has
  // to take a baseline.
  std::atomic<int> made{0};
  std::atomic<int> buffers{0};
  std::atomic<int> released{0};
};

void on_handoff(GstElement*, GstBuffer*, GstPad*, gpointer sinks) { ++static_cast<Sinks*>(sinks)->buffers; }
// A weak-reference callback runs while the sink is being disposed of, so the object pointer must
// not be used; counting is all that is done.
void on_release(gpointer sinks, GObject*) { ++static_cast<Sinks*>(sinks)->released; }

// Looks every 10 ms until the condition holds or the limit has passed. The condition is tested
// before the clock, so it gets at least one try, and a late success still counts if it is seen
// first.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Each test gets its own audio thread, app and counters. Commands go in through tx_, their effect
// on the output is read from sinks_, and what the page would hear is read from the app's events.
class AudioThread : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioOutput out;
    // The lambda holds its own share of the counters, while the GStreamer callbacks get a bare
    // pointer that is valid only as long as some share exists.
    out.make_sink = [s = sinks_] {
      GstElement* e = gst_element_factory_make("fakesink", nullptr);
      // With sync on, the sink waits for each buffer's time, so a 3-second sound is still going
      // when a test stops it. The handoff signal is off by default; without it the buffer counter
      // would stay at 0.
      g_object_set(e, "sync", TRUE, "signal-handoffs", TRUE, nullptr);
      g_signal_connect(e, "handoff", G_CALLBACK(on_handoff), s.get());
      g_object_weak_ref(G_OBJECT(e), on_release, s.get());
      // Counted last, so a test that sees the new number knows both callbacks are already
      // attached.
      ++s->made;
      return e;
    };
    out.on_exit = [this] { exited_.set_value(); };
    tx_ = spawn_audio_thread(app_, std::move(out));
  }
  void TearDown() override {
    // The sender has to go before the wait below, since the thread runs on while one exists.
    tx_ = AudioSender();  // the last sender: the thread ends
    // Waiting here keeps on_exit, which uses this fixture, from running after the fixture is
    // destroyed. The limit turns a thread that hangs into a failed test.
    EXPECT_EQ(exited_.get_future().wait_for(5s), std::future_status::ready);
  }

  // Returns the stops reported since the test began, not since the last call: a test that stops
  // twice and asks after each stop sees 1, then 2. The settling time lets a surplus report arrive
  // and be counted.
  int stopped(std::chrono::milliseconds settle = 300ms) {
    app_.pump(settle);
    app_.pump(0ms);
    int n = 0;
    for (const auto& e : app_.events()) {
      EXPECT_EQ(e.first, "azan-stopped");
      EXPECT_EQ(e.second, "null");
      n += e.first == "azan-stopped";
    }
    return n;
  }
  // A failed ASSERT leaves only this helper, so the calling test carries on after it.
  void play(Bytes b, float volume = 1.0f) { ASSERT_TRUE(tx_.send(PlayCommand{std::move(b), volume})); }
  void stop() { ASSERT_TRUE(tx_.send(StopCommand{})); }

  shell::HeadlessApp app_;
  std::shared_ptr<Sinks> sinks_ = std::make_shared<Sinks>();
  std::promise<void> exited_;
  AudioSender tx_;
};

TEST_F(AudioThread, PlayThenStopReleasesTheSoundAndReportsOnce) {
  play(wav(3.0));
  ASSERT_TRUE(eventually([&] { return sinks_->buffers > 0; }));
  stop();
  // A release alone would not prove the stop worked: the sound also ends by itself after 3
  // seconds, inside the 5-second limit. The single report checked at the end tells the two apart,
  // as a natural end sends none.
  ASSERT_TRUE(eventually([&] { return sinks_->released == 1; }));
  int after_stop = sinks_->buffers;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sinks_->buffers, after_stop);  // nothing plays any more
  EXPECT_EQ(stopped(), 1);
}

TEST_F(AudioThread, EveryStopIsReported) {
  stop();
  stop();
  // The app is pumped inside the condition so that the events can come in while the test waits.
  ASSERT_TRUE(eventually([&] {
    app_.pump(10ms);
    return app_.events().size() >= 2;
  }));
  EXPECT_EQ(stopped(), 2);
  // A stop with nothing playing is answered without a sink ever being built.
  EXPECT_EQ(sinks_->made, 0);
}

TEST_F(AudioThread, NewPlayCutsOffTheOldOneSilently) {
  play(wav(3.0));
  ASSERT_TRUE(eventually([&] { return sinks_->buffers > 0; }));
  play(wav(3.0), 0.0f);
  // Two made and one released means the first sink is gone and the second lives. Only then is the
  // shared buffer counter a sound baseline, since any increase must come from the new sink.
  ASSERT_TRUE(eventually([&] { return sinks_->made == 2 && sinks_->released == 1; }));
  int before = sinks_->buffers;
  ASSERT_TRUE(eventually([&] { return sinks_->buffers > before; }));  // the new one plays, silent or not
  EXPECT_EQ(stopped(100ms), 0);
  stop();
  ASSERT_TRUE(eventually([&] { return sinks_->released == 2; }));
  EXPECT_EQ(stopped(), 1);
}

TEST_F(AudioThread, SendersSeeWhetherASoundPlays) {
  EXPECT_FALSE(tx_.sounding());
  play(wav(3.0));
  ASSERT_TRUE(eventually([&] { return tx_.sounding(); }));
  // Stopped: no longer sounding by the time the page hears of the stop.
  bool sounding_at_stop = true;
  // The callback samples the flag at the moment the event is delivered. It starts as true, so the
  // test also fails if the event never comes.
  app_.on_event = [&](const std::string&, const std::string&) { sounding_at_stop = tx_.sounding(); };
  stop();
  EXPECT_EQ(stopped(), 1);
  EXPECT_FALSE(sounding_at_stop);
  EXPECT_FALSE(tx_.sounding());
  // A sound that ends by itself.
  play(wav(0.05));
  ASSERT_TRUE(eventually([&] { return sinks_->released == 2; }));
  // The flag may change a moment after the sink is released, so it is polled and not checked at
  // once.
  EXPECT_TRUE(eventually([&] { return !tx_.sounding(); }));
  // Nothing that plays is reported for a body that is not audio.
  const std::string html = "<!DOCTYPE html><html>Not Found</html>";
  play(Bytes(html.begin(), html.end()));
  // The stop also serves as a marker: once its report is in, the body sent before it has been
  // dealt with.
  stop();
  EXPECT_EQ(stopped(), 2);  // both stops so far
  EXPECT_FALSE(tx_.sounding());
}

TEST_F(AudioThread, NaturalEndSendsNothing) {
  play(wav(0.05));
  ASSERT_TRUE(eventually([&] { return sinks_->released == 1; }));  // finished and let go
  // A natural end is silent, yet the stop that follows it is still reported, so the page gets an
  // answer to each stop it asks for.
  EXPECT_EQ(stopped(), 0);
  stop();
  EXPECT_EQ(stopped(), 1);
}

// HTML and an empty body are turned away before a sink is built. The other two look right at the
// start, so each gets a sink and fails only in decoding: four bodies, two sinks, no buffers.
TEST_F(AudioThread, BodiesThatAreNotAudioAreDropped) {
  const std::string html = "<!DOCTYPE html><html>Not Found</html>";
  play(Bytes(html.begin(), html.end()));
  play(Bytes{});
  Bytes riff_garbage = wav(0.5);
  // The first 12 bytes stay, which hold RIFF, the size and WAVE. For half a second of sound that
  // leaves 8032 of 8044 bytes overwritten, the format chunk among them.
  std::memset(riff_garbage.data() + 12, 0x5A, riff_garbage.size() - 12);  // a WAVE header, then noise
  play(riff_garbage);
  Bytes fake_mp3(4000, 0x00);
  // The length is given because the tag header contains zero bytes, at which a string copy would
  // stop.
  std::memcpy(fake_mp3.data(), "ID3\x04\x00\x00\x00\x00\x00\x10", 10);
  play(fake_mp3);
  ASSERT_TRUE(eventually([&] { return sinks_->made == 2 && sinks_->released == 2; }));
  EXPECT_EQ(sinks_->buffers, 0);
  EXPECT_EQ(stopped(), 0);
  // still serving
  play(wav(1.0));
  ASSERT_TRUE(eventually([&] { return sinks_->buffers > 0; }));
  stop();
  EXPECT_EQ(stopped(), 1);
}

TEST_F(AudioThread, PlaysEachAcceptedFormat) {
  struct Case {
    const char* chain;
    AudioFormat format;
  };
  // MP3 appears twice because it can open with a bare frame or with an ID3 tag, and both have to
  // be recognised.
  const Case cases[] = {
      {"lamemp3enc", AudioFormat::Mp3}, {"lamemp3enc ! id3v2mux", AudioFormat::Mp3},
      {"flacenc", AudioFormat::Flac},   {"vorbisenc ! oggmux", AudioFormat::OggVorbis},
      {"wavenc", AudioFormat::Wav},
  };
  int played = 0;
  for (const auto& c : cases) {
    Bytes b = encode(c.chain);
    if (b.empty()) continue;  // encoder not installed here
    ASSERT_EQ(sniff_audio_format(b), c.format) << c.chain;
    int before = sinks_->buffers;
    play(std::move(b));
    EXPECT_TRUE(eventually([&] { return sinks_->buffers > before; })) << c.chain;
    ++played;
  }
  // Missing encoders are skipped one by one, so this keeps the test from passing with nothing
  // played.
  EXPECT_GT(played, 0);
}

TEST_F(AudioThread, OggThatIsNotVorbisIsRefused) {
  Bytes opus = encode("opusenc ! oggmux");
  if (opus.empty()) GTEST_SKIP() << "no opus encoder";
  EXPECT_EQ(sniff_audio_format(opus), std::nullopt);
  play(opus);
  stop();
  EXPECT_EQ(stopped(), 1);
  // The refusal comes before a sink is built; the reported stop shows that the Opus body had been
  // handled by then.
  EXPECT_EQ(sinks_->made, 0);
}

TEST(AudioFormatSniff, Table) {
  auto bytes = [](std::string s) { return Bytes(s.begin(), s.end()); };
  // 64 bytes leave room for the longest marker, which ends at 28 + 8 = 36.
  Bytes ogg_page(64, 0);
  std::memcpy(ogg_page.data(), "OggS", 4);
  ogg_page[26] = 1;  // one segment: the first packet starts at 28
  std::memcpy(ogg_page.data() + 28, "\x01vorbis", 7);
  Bytes ogg_opus = ogg_page;
  // The 8 bytes of OpusHead cover all 7 of the Vorbis marker, so the two pages differ in nothing
  // but the codec.
  std::memcpy(ogg_opus.data() + 28, "OpusHead", 8);
  struct Case {
    const char* what;
    Bytes b;
    std::optional<AudioFormat> f;
  };
  // The frame cases differ in single header fields: 0xFB and 0xF3 carry the layer III bits, 0xF1
  // has layer bits of zero as ADTS does, and 0xF0 in the third byte gives bit-rate index 15, which
  // is not allowed. The RIFF texts state their length of 16 because a plain literal would end at
  // the first zero of the size field.
  const Case cases[] = {
      {"ID3 tag", bytes("ID3\x03\x00rest"), AudioFormat::Mp3},
      {"MPEG-1 layer III frame", Bytes{0xFF, 0xFB, 0x90, 0x64}, AudioFormat::Mp3},
      {"MPEG-2 layer III frame", Bytes{0xFF, 0xF3, 0x40, 0xC4}, AudioFormat::Mp3},
      {"ADTS (AAC) frame", Bytes{0xFF, 0xF1, 0x50, 0x80}, std::nullopt},
      {"frame with a bad bit rate", Bytes{0xFF, 0xFB, 0xF0, 0x64}, std::nullopt},
      {"RIFF WAVE", bytes(std::string("RIFF\x24\0\0\0WAVEfmt ", 16)), AudioFormat::Wav},
      {"RIFF AVI", bytes(std::string("RIFF\x24\0\0\0AVI LIST", 16)), std::nullopt},
      {"FLAC", bytes("fLaC\x00\x00\x00\x22"), AudioFormat::Flac},
      {"Ogg Vorbis", ogg_page, AudioFormat::OggVorbis},
      {"Ogg Opus", ogg_opus, std::nullopt},
      {"short Ogg", bytes("OggS"), std::nullopt},
      {"HTML", bytes("<html><body>404</body></html>"), std::nullopt},
      {"JSON", bytes(R"({"error":"nope"})"), std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_audio_format(c.b), c.f) << c.what;
}

TEST(VolumeClamp, Table) {
  struct Case {
    float in;
    double out;
  };
  // Finite values are held between 0 and the maximum: 10.5 becomes 10 and -0.25 becomes 0.
  // Infinities of either sign and NaN become 1.0 instead of going to an end of the range. The
  // fractions used are exact in binary, so comparing for equality works.
  const Case cases[] = {
      {0.5f, 0.5},   {0.0f, 0.0},   {1.0f, 1.0},      {2.5f, 2.5},     {10.0f, 10.0}, {10.5f, 10.0},
      {1e30f, 10.0}, {-0.25f, 0.0}, {-INFINITY, 1.0}, {INFINITY, 1.0}, {NAN, 1.0},
  };
  for (const auto& c : cases) EXPECT_EQ(clamp_volume(c.in, 10.0), c.out) << c.in;
  // The fallback of 1.0 is itself held to the maximum, so a limit of 0.5 gives 0.5.
  EXPECT_EQ(clamp_volume(NAN, 0.5), 0.5);
}

}  // namespace
}  // namespace vt::prayer
