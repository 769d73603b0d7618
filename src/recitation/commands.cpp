// Command bodies of the recitation audio commands.
#include "recitation/commands.hpp"

#include "core/json_reader.hpp"
#include "core/json_write.hpp"
#include "recitation/cache.hpp"
#include "recitation/download.hpp"
#include "recitation/records.hpp"
#include "recitation/resolve.hpp"
#include "recitation/verse_audio.hpp"

namespace vt::recitation {

namespace {

struct Pair {
  std::uint32_t chapter;
  std::uint32_t reciter;
};

// chapterId, then reciterId: the first that cannot be decoded is reported.
Result<Pair> chapter_and_reciter(Invocation& inv) {
  auto chapter = inv.u32("chapterId");
  if (!chapter) return std::unexpected(chapter.error());
  auto reciter = inv.u32("reciterId");
  if (!reciter) return std::unexpected(reciter.error());
  return Pair{*chapter, *reciter};
}

std::string number_list(const std::vector<std::uint32_t>& xs) {
  json::Writer w;
  w.begin_array();
  for (std::uint32_t x : xs) w.value(x);
  w.end_array();
  return w.take();
}

Reply path_reply(Result<std::string> r) {
  if (!r) return std::unexpected(r.error());
  return json::quote(*r);
}

}  // namespace

Reply cmd_get_recitations(Invocation& inv) { return get_recitations(inv.app()); }

Reply cmd_get_chapter_audio(Invocation& inv) {
  auto args = chapter_and_reciter(inv);
  if (!args) return std::unexpected(args.error());
  auto audio = resolve_chapter_audio_url(inv.app(), args->chapter, args->reciter);
  if (!audio) return std::unexpected(audio.error());
  return json::to_json(*audio);
}

Reply cmd_get_chapter_audio_path(Invocation& inv) {
  auto args = chapter_and_reciter(inv);
  if (!args) return std::unexpected(args.error());
  auto path = cached_chapter_path(inv.app(), args->chapter, args->reciter);
  if (!path) return std::unexpected(path.error());
  if (!*path) return std::string("null");
  return json::quote(**path);
}

Reply cmd_get_chapter_audio_bytes(Invocation& inv) {
  auto args = chapter_and_reciter(inv);
  if (!args) return std::unexpected(args.error());
  return cached_chapter_bytes_json(inv.app(), args->chapter, args->reciter);
}

Reply cmd_delete_chapter_audio(Invocation& inv) {
  auto args = chapter_and_reciter(inv);
  if (!args) return std::unexpected(args.error());
  auto r = delete_cached_chapter(inv.app(), args->chapter, args->reciter);
  if (!r) return std::unexpected(r.error());
  return std::string("null");
}

Reply cmd_get_bulk_chapter_audio_status(Invocation& inv) {
  auto reciter = inv.u32("reciterId");
  if (!reciter) return std::unexpected(reciter.error());
  auto list = cached_chapters_of(inv.app(), *reciter);
  if (!list) return std::unexpected(list.error());
  return number_list(*list);
}

Reply cmd_get_downloaded_chapter_reciters(Invocation& inv) {
  auto chapter = inv.u32("chapterId");
  if (!chapter) return std::unexpected(chapter.error());
  auto list = cached_reciters_of(inv.app(), *chapter);
  if (!list) return std::unexpected(list.error());
  return number_list(*list);
}

Reply cmd_cache_chapter_audio(Invocation& inv) {
  auto args = chapter_and_reciter(inv);
  if (!args) return std::unexpected(args.error());
  return path_reply(cache_chapter_audio(inv.app(), args->chapter, args->reciter));
}

Reply cmd_download_chapter_audio(Invocation& inv) {
  auto args = chapter_and_reciter(inv);
  if (!args) return std::unexpected(args.error());
  // Every progress event is emitted before this returns, so the page gets
  // "complete" before the answer.
  return path_reply(download_chapter_audio(inv.app(), args->chapter, args->reciter));
}

Reply cmd_fetch_audio_bytes(Invocation& inv) {
  auto url = inv.text("url");
  if (!url) return std::unexpected(url.error());
  return fetch_audio_bytes(*url);
}

Reply cmd_get_verses_audio(Invocation& inv) {
  auto args = chapter_and_reciter(inv);
  if (!args) return std::unexpected(args.error());
  return get_verses_audio(inv.app(), args->chapter, args->reciter);
}

}  // namespace vt::recitation
