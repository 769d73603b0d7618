/*
 * Counts how often real GObjects are finalised while owners adopt, move, reset, release and share
 * them, so both a leaked reference and a double drop show up. The owner takes over the reference
 * it is given without adding one, which is why a new object still reads a count of 1 inside it. A
 * free function that only counts covers the cases where no object is held.
 */
#include "core/owned.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "core/glib_owned.hpp"

namespace vt {
namespace {

// A GObject whose finalisation is counted through a weak reference.
struct Watched {
  GObject* object = nullptr;
  int finalised = 0;

  // The weak reference does not keep the object alive, but its callback writes through this, so a
  // Watched must stay in place until its object is gone.
  Watched() {
    object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_weak_ref(
        object, [](gpointer data, GObject*) { ++static_cast<Watched*>(data)->finalised; }, this);
  }
  // Valid only while the object lives: it reads the count inside the object itself.
  unsigned refs() const { return g_atomic_int_get(&object->ref_count); }
};

using ObjectPtr = GObjectPtr<GObject>;

TEST(Owned, DropsItsReferenceOnceWhenItGoes) {
  Watched w;
  // The count goes 1 to 2 here, back to 1 when p goes, and to 0 when last adopts the remaining
  // reference.
  g_object_ref(w.object);  // a second holder: the owner must drop one reference, not two
  {
    ObjectPtr p(w.object);
    EXPECT_EQ(p.get(), w.object);
    EXPECT_TRUE(p);
  }
  EXPECT_EQ(w.finalised, 0);
  EXPECT_EQ(w.refs(), 1u);
  { ObjectPtr last(w.object); }
  EXPECT_EQ(w.finalised, 1);
}

TEST(Owned, MoveLeavesTheSourceEmptyAndKeepsOneReference) {
  Watched w;
  ObjectPtr a(w.object);
  ObjectPtr b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(b.get(), w.object);
  EXPECT_EQ(w.refs(), 1u);

  // Assigning over a holder frees what it held; the moved handle lives on.
  Watched other;
  ObjectPtr c(other.object);
  c = std::move(b);
  EXPECT_EQ(other.finalised, 1);
  EXPECT_EQ(w.finalised, 0);
  EXPECT_FALSE(b);
  EXPECT_EQ(c.get(), w.object);

  // Moving a holder onto itself must keep the handle; freeing first and taking afterwards would
  // drop the last reference.
  ObjectPtr& same = c;
  c = std::move(same);
  EXPECT_EQ(c.get(), w.object);
  EXPECT_EQ(w.finalised, 0);
  c = ObjectPtr();
  EXPECT_EQ(w.finalised, 1);
}

TEST(Owned, ResetFreesTheOldHandleAndHoldsTheNewOne) {
  Watched first, second;
  ObjectPtr p(first.object);
  p.reset(second.object);
  EXPECT_EQ(first.finalised, 1);
  EXPECT_EQ(second.finalised, 0);
  EXPECT_EQ(p.get(), second.object);
  p.reset();
  EXPECT_EQ(second.finalised, 1);
  EXPECT_FALSE(p);
  p.reset();  // nothing held: nothing freed
}

TEST(Owned, ReleaseHandsTheReferenceBackWithoutDroppingIt) {
  Watched w;
  ObjectPtr p(w.object);
  GObject* raw = p.release();
  EXPECT_EQ(raw, w.object);
  EXPECT_FALSE(p);
  EXPECT_EQ(w.finalised, 0);
  EXPECT_EQ(w.refs(), 1u);
  ObjectPtr again(raw);
  again.reset();
  EXPECT_EQ(w.finalised, 1);
}

TEST(Owned, OutFreesWhatWasHeldAndTakesTheNewHandle) {
  Watched first, second;
  ObjectPtr p(first.object);
  auto produce = [&](GObject** slot) {
    // out() has already freed the old handle and cleared the slot, so a producer that only writes
    // to it leaks nothing.
    EXPECT_EQ(*slot, nullptr);
    *slot = second.object;
  };
  produce(p.out());
  EXPECT_EQ(first.finalised, 1);
  EXPECT_EQ(p.get(), second.object);
  p.reset();
  EXPECT_EQ(second.finalised, 1);

  GErrorPtr err;
  g_set_error_literal(err.out(), G_FILE_ERROR, G_FILE_ERROR_NOENT, "no such file");
  ASSERT_TRUE(err);
  EXPECT_STREQ(err->message, "no such file");
}

int frees = 0;
int cell = 0;
// Frees nothing, since cell is a static variable; it only records that the deleter ran.
void count_free(int*) { ++frees; }

TEST(Owned, SharedCopiesFreeOnceWithTheLastCopy) {
  Watched w;
  std::shared_ptr<GObject> a = ObjectPtr(w.object).share();
  std::shared_ptr<GObject> b = a;
  EXPECT_EQ(w.refs(), 1u);
  a.reset();
  EXPECT_EQ(w.finalised, 0);
  b.reset();
  EXPECT_EQ(w.finalised, 1);

  // An empty owner shares nothing and frees nothing.
  frees = 0;
  { std::shared_ptr<int> none = Owned<int, count_free>().share(); }
  EXPECT_EQ(frees, 0);
  { std::shared_ptr<int> one = Owned<int, count_free>(&cell).share(); }
  EXPECT_EQ(frees, 1);
}

}  // namespace
}  // namespace vt
