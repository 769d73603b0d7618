// Command bodies of this subsystem, as the command table calls them.
#pragma once

#include "core/invoke.hpp"

namespace vt::content {

Reply cmd_fetch_json(Invocation& inv);
Reply cmd_get_chapters(Invocation& inv);
Reply cmd_get_chapter(Invocation& inv);
Reply cmd_get_verses_page(Invocation& inv);
Reply cmd_get_verses_by_chapter(Invocation& inv);
Reply cmd_get_verses_fallback(Invocation& inv);
Reply cmd_get_verses_tajweed(Invocation& inv);
Reply cmd_get_verses_tajweed_batch(Invocation& inv);
Reply cmd_get_verses_words_audio(Invocation& inv);
Reply cmd_search_verses(Invocation& inv);

}  // namespace vt::content
