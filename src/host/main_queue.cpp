#include "host/main_queue.hpp"

#include <glib.h>

#include "core/owned.hpp"

namespace vt::host {

struct MainQueue::Shared {
  std::mutex m;
  std::deque<std::function<void()>> items;
  bool scheduled = false;
  bool alive = true;

  void run_batch() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> l(m);
      scheduled = false;
      if (!alive) {
        items.clear();
        return;
      }
      batch.swap(items);
    }
    for (auto& fn : batch) fn();
  }
};

std::shared_ptr<MainQueue::Shared> MainQueue::make_shared() { return std::make_shared<Shared>(); }

MainQueue::~MainQueue() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard<std::mutex> l(shared_->m);
  shared_->alive = false;
  dropped.swap(shared_->items);
}

void MainQueue::post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> l(shared_->m);
    if (!shared_->alive) return;
    shared_->items.push_back(std::move(fn));
    if (shared_->scheduled) return;
    shared_->scheduled = true;
  }
  // An idle-type source at default priority: dispatched by the loop, never
  // re-entrantly from the posting call, ahead of redraws and true idles.
  Owned<GSource, g_source_unref> src(g_idle_source_new());
  g_source_set_priority(src.get(), G_PRIORITY_DEFAULT);
  auto* keep = new std::shared_ptr<Shared>(shared_);
  g_source_set_callback(
      src.get(),
      [](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<Shared>*>(data))->run_batch();
        return G_SOURCE_REMOVE;
      },
      keep, [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
  g_source_attach(src.get(), nullptr);
}

void MainQueue::drain() { shared_->run_batch(); }

}  // namespace vt::host
