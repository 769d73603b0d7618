// The emblem's pixels: a gold ring and a dark disc on a transparent square.
#include <gtest/gtest.h>

#include <utility>

#include "manifest/icon.hpp"

namespace {

TEST(Emblem, CornersAreTransparentAndTheDiscIsOpaque) {
  auto alpha = [](int x, int y) { return vt::manifest::TRAY_ICON_PIXELS[(y * 32 + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {2, 2}, {29, 29}})
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  for (int y = 6; y < 26; ++y) EXPECT_EQ(alpha(16, y), 255) << y;
  // The ring is gold (red and green well above blue), the disc dark.
  const unsigned char* ring = &vt::manifest::TRAY_ICON_PIXELS[(16 * 32 + 1) * 4];
  EXPECT_GT(ring[0], ring[2] + 80);
  EXPECT_GT(ring[1], ring[2] + 60);
  const unsigned char* disc = &vt::manifest::TRAY_ICON_PIXELS[(22 * 32 + 7) * 4];
  EXPECT_LT(disc[0] + disc[1] + disc[2], 200);
}

}  // namespace
