// The table of every command the page can call, in its defining order.
#include "config/commands.hpp"
#include "content/commands.hpp"
#include "prayer/commands.hpp"
#include "recitation/commands.hpp"
#include <tuple>

#include "shell/dispatch.hpp"
#include "shell/shell_commands.hpp"
#include "shell/startup_commands.hpp"

namespace vt::shell {

namespace {
constexpr Mode S = Mode::Sync;
constexpr Mode A = Mode::Async;

// Hands a body the registered states it names, looked up before any argument
// is decoded; the rejection text when one is not registered.
template <class... States>
Reply hand(Invocation& inv, Reply (*fn)(Invocation&, States&...)) {
  std::tuple<States*...> held{inv.app().template state<States>()...};
  if (((std::get<States*>(held) == nullptr) || ...)) return inv.no_state();
  return fn(inv, *std::get<States*>(held)...);
}

template <auto Fn>
Reply row(Invocation& inv) {
  return hand(inv, Fn);
}

constexpr Command kTable[] = {
    {"get_settings", S, row<config::cmd_get_settings>},
    {"save_settings", S, row<config::cmd_save_settings>},
    {"reset_settings", S, row<config::cmd_reset_settings>},
    {"get_config_path", S, row<config::cmd_get_config_path>},
    {"open_config_folder", A, row<config::cmd_open_config_folder>},
    {"get_startup_setting", S, row<cmd_get_startup_setting>},
    {"set_startup_setting", S, row<cmd_set_startup_setting>},
    {"quit_app", S, row<cmd_quit_app>},
    {"minimize_to_orb", S, row<cmd_minimize_to_orb>},
    {"on_app_opening", S, row<cmd_on_app_opening>},
    {"on_focus_quran_reader", S, row<cmd_on_focus_quran_reader>},
    {"update_reminder_schedule", S, row<cmd_update_reminder_schedule>},
    {"get_azan_list", S, row<prayer::cmd_get_azan_list>},
    {"stop_azan", S, row<prayer::cmd_stop_azan>},
    {"get_prayer_times", A, row<prayer::cmd_get_prayer_times>},
    {"preview_azan", A, row<prayer::cmd_preview_azan>},
    {"trigger_test_notification", A, row<prayer::cmd_trigger_test_notification>},
    {"fetch_json", A, row<content::cmd_fetch_json>},
    {"get_chapters", A, row<content::cmd_get_chapters>},
    {"get_chapter", A, row<content::cmd_get_chapter>},
    {"get_verses_page", A, row<content::cmd_get_verses_page>},
    {"get_verses_by_chapter", A, row<content::cmd_get_verses_by_chapter>},
    {"get_verses_fallback", A, row<content::cmd_get_verses_fallback>},
    {"get_verses_tajweed", A, row<content::cmd_get_verses_tajweed>},
    {"get_verses_tajweed_batch", A, row<content::cmd_get_verses_tajweed_batch>},
    {"get_verses_words_audio", A, row<content::cmd_get_verses_words_audio>},
    {"search_verses", A, row<content::cmd_search_verses>},
    {"get_recitations", A, row<recitation::cmd_get_recitations>},
    {"get_chapter_audio", A, row<recitation::cmd_get_chapter_audio>},
    {"get_chapter_audio_path", A, row<recitation::cmd_get_chapter_audio_path>},
    {"get_chapter_audio_bytes", A, row<recitation::cmd_get_chapter_audio_bytes>},
    {"delete_chapter_audio", A, row<recitation::cmd_delete_chapter_audio>},
    {"get_bulk_chapter_audio_status", A, row<recitation::cmd_get_bulk_chapter_audio_status>},
    {"get_downloaded_chapter_reciters", A, row<recitation::cmd_get_downloaded_chapter_reciters>},
    {"cache_chapter_audio", A, row<recitation::cmd_cache_chapter_audio>},
    {"download_chapter_audio", A, row<recitation::cmd_download_chapter_audio>},
    {"fetch_audio_bytes", A, row<recitation::cmd_fetch_audio_bytes>},
    {"get_verses_audio", A, row<recitation::cmd_get_verses_audio>},
};
static_assert(std::size(kTable) == 38);
}  // namespace

std::span<const Command> command_table() { return kTable; }

}  // namespace vt::shell
