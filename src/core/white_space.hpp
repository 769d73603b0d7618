// White space as Unicode's White_Space property defines it, over UTF-8 text.
#pragma once

#include <string_view>

namespace vt {

bool is_white_space(char32_t c);

// The text without leading and trailing white space.
std::string_view trim_white_space(std::string_view s);

// The first white-space-separated word; the text itself when it holds no word.
std::string_view first_word(std::string_view s);

}  // namespace vt
