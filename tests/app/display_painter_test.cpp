#include "ui/widgets/display_painter.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

// A full cache drops what was used least recently, and nothing the current round used.
TEST(LruCache, DropsTheLeastRecentlyUsedButNothingOfTheCurrentRound) {
  LruCache<int> cache(3);
  cache.NewRound();
  for (const char* key : {"a", "b", "c"}) ASSERT_NE(cache.Insert(key, 1), nullptr);
  ASSERT_NE(cache.Find("a"), nullptr);
  cache.NewRound();
  ASSERT_NE(cache.Insert("d", 4), nullptr);
  EXPECT_EQ(cache.Find("b"), nullptr);
  EXPECT_EQ(cache.size(), 3u);
  // Now a, c and d have all been used in this round: e is not kept, and they stay.
  ASSERT_NE(cache.Find("a"), nullptr);
  ASSERT_NE(cache.Find("c"), nullptr);
  EXPECT_EQ(cache.Insert("e", 5), nullptr);
  for (const char* key : {"a", "c", "d"}) EXPECT_NE(cache.Find(key), nullptr) << key;
  EXPECT_EQ(*cache.Find("d"), 4);
  // In the next round the least recently used (a) makes room.
  cache.NewRound();
  ASSERT_NE(cache.Insert("e", 5), nullptr);
  EXPECT_EQ(cache.Find("a"), nullptr);
  EXPECT_EQ(*cache.Find("e"), 5);
}

// Rounds that need more than fits, in the same order each time (a paint of many texts): each
// round after the first finds all the cache holds, where dropping in turn would find none.
TEST(LruCache, ARoundLargerThanTheCacheKeepsFindingWhatFits) {
  LruCache<int> cache(100);
  for (int round = 0; round < 4; ++round) {
    cache.NewRound();
    int found = 0;
    for (int i = 0; i < 150; ++i) {
      const std::string key = "text" + std::to_string(i);
      if (cache.Find(key) != nullptr) {
        ++found;
      } else {
        cache.Insert(key, i);
      }
    }
    EXPECT_EQ(found, round == 0 ? 0 : 100) << "round " << round;
    EXPECT_EQ(cache.size(), 100u);
  }
}

}  // namespace
}  // namespace tarn
