#include <gtest/gtest.h>

#include "host/window.hpp"
#include "manifest/context.hpp"

namespace {

TEST(WindowStartUrl, AnIndexDocumentOpensAsItsFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "vantorelle://app/"},
      {"/index.html", "vantorelle://app/"},
      {"docs/index.html", "vantorelle://app/docs/"},
      {"home.html", "vantorelle://app/home.html"},
      {"myindex.html", "vantorelle://app/myindex.html"},
      {"docs/myindex.html", "vantorelle://app/docs/myindex.html"},
      {"", "vantorelle://app/"},
  };
  for (const auto& [page, url] : cases) {
    vt::manifest::WindowSettings s;
    s.url = page;
    EXPECT_EQ(vt::host::window_start_url(s), url) << page;
  }
  // A settings object nobody filled in has to lead to the root as well.
  EXPECT_EQ(vt::host::window_start_url(vt::manifest::WindowSettings{}), "vantorelle://app/");
}

}  // namespace
