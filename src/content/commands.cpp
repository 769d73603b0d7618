// Bodies of the scripture text commands: decode the arguments in table
// order, run the service function, write its result as compact JSON.
#include "content/commands.hpp"

#include "content/text_service.hpp"
#include "core/json_reader.hpp"

namespace vt::content {

namespace {

template <class T>
Reply answer(Result<T> r) {
  if (!r) return std::unexpected(r.error());
  return json::to_json(*r);
}

}  // namespace

Reply cmd_fetch_json(Invocation& inv) {
  auto url = inv.text("url");
  if (!url) return std::unexpected(url.error());
  return fetch_json(*url);
}

Reply cmd_get_chapters(Invocation& inv) { return answer(fetch_chapters(inv.app().endpoints())); }

Reply cmd_get_chapter(Invocation& inv) {
  auto id = inv.u32("id");
  if (!id) return std::unexpected(id.error());
  return answer(get_chapter(inv.app().endpoints(), *id));
}

Reply cmd_get_verses_page(Invocation& inv) {
  auto chapter = inv.u32("chapterId");
  if (!chapter) return std::unexpected(chapter.error());
  auto page = inv.u32("page");
  if (!page) return std::unexpected(page.error());
  return answer(get_verses_page(inv.app().endpoints(), *chapter, *page));
}

Reply cmd_get_verses_by_chapter(Invocation& inv) {
  auto chapter = inv.u32("chapterId");
  if (!chapter) return std::unexpected(chapter.error());
  return answer(get_verses_by_chapter(inv.app().endpoints(), *chapter));
}

Reply cmd_get_verses_fallback(Invocation& inv) {
  auto chapter = inv.u32("chapterId");
  if (!chapter) return std::unexpected(chapter.error());
  return answer(get_verses_fallback(inv.app().endpoints(), *chapter));
}

Reply cmd_get_verses_tajweed(Invocation& inv) {
  auto chapter = inv.u32("chapterId");
  if (!chapter) return std::unexpected(chapter.error());
  return answer(get_verses_tajweed(inv.app().endpoints(), *chapter));
}

Reply cmd_get_verses_tajweed_batch(Invocation& inv) {
  auto keys = inv.texts("verseKeys");
  if (!keys) return std::unexpected(keys.error());
  return answer(get_verses_tajweed_batch(inv.app().endpoints(), *keys));
}

Reply cmd_get_verses_words_audio(Invocation& inv) {
  auto chapter = inv.u32("chapterId");
  if (!chapter) return std::unexpected(chapter.error());
  return answer(get_verses_words_audio(inv.app().endpoints(), *chapter));
}

Reply cmd_search_verses(Invocation& inv) {
  auto query = inv.text("query");
  if (!query) return std::unexpected(query.error());
  auto page = inv.opt_u32("page");
  if (!page) return std::unexpected(page.error());
  return answer(search_verses(inv.app().endpoints(), *query, *page));
}

}  // namespace vt::content
