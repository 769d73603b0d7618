// Command bodies of this subsystem, as the command table calls them.
#pragma once

#include "core/invoke.hpp"

namespace vt::recitation {

Reply cmd_get_recitations(Invocation& inv);
Reply cmd_get_chapter_audio(Invocation& inv);
Reply cmd_get_chapter_audio_path(Invocation& inv);
Reply cmd_get_chapter_audio_bytes(Invocation& inv);
Reply cmd_delete_chapter_audio(Invocation& inv);
Reply cmd_get_bulk_chapter_audio_status(Invocation& inv);
Reply cmd_get_downloaded_chapter_reciters(Invocation& inv);
Reply cmd_cache_chapter_audio(Invocation& inv);
Reply cmd_download_chapter_audio(Invocation& inv);
Reply cmd_fetch_audio_bytes(Invocation& inv);
Reply cmd_get_verses_audio(Invocation& inv);

}  // namespace vt::recitation
