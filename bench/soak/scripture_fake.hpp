// The scripture service as the soaks' loopback server answers it.
#pragma once

#include <optional>
#include <string>

#include "fake_server.hpp"

namespace bench {

// The answers the pages ask for: 114 chapters (chapter 1 of 7 verses, 2 of 286, 36 of 83, the
// others of 5), each verse of 21 words with its translation, its tajweed text and its words'
// addresses. Anything else: none.
std::optional<vt::test::Response> scripture_answer(const std::string& target);

}  // namespace bench
