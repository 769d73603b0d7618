// A loopback stand-in for every outside service, for trying the application without them
// (make dev-run): the scripture service, word audio, the prayer-times service, the reciters'
// and the azan's audio hosts, on one port of the tests' fake server. Answers come in the
// services' recorded shapes; every chapter has a few short verses, every recording is a
// stretch of silence, every city has Dubai's times.
//
//   vt::dev::DevServices services(media_dir);   // serves until destroyed
//   vt::shell::app_run({&assets, services.endpoints()});
#pragma once

#include <filesystem>
#include <string>

#include "core/endpoints.hpp"
#include "fake_server.hpp"

namespace vt::dev {

class DevServices {
 public:
  // media_dir holds silence-30s.mp3, the recording every audio address answers with.
  explicit DevServices(const std::filesystem::path& media_dir);

  // Every service aimed at the fake.
  Endpoints endpoints() const;

  // The answer to one request; public for the tests of the shapes.
  test::Response answer(const test::Request& r) const;

 private:
  std::string audio_;
  std::string base_;
  test::FakeServer server_;
};

}  // namespace vt::dev
