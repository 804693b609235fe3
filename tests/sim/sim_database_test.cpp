#include "sim/sim_database.h"

#include <gtest/gtest.h>

#include "support/recording_frontend.h"

namespace tarn::testing {
namespace {

TEST(SimDatabase, NamedCells) {
  RecordingFrontend frontend;
  SimDatabase db;
  const auto a = db.CreateElement(frontend, "A.x");
  ASSERT_TRUE(a);
  db.Cells()[*a] = 2.5;
  // A second creation keeps the element and its value.
  EXPECT_EQ(db.CreateElement(frontend, "A.x"), a);
  EXPECT_EQ(db.Cells()[*a], 2.5);
  EXPECT_EQ(db.Size(), 1u);
  EXPECT_TRUE(frontend.messages.empty());

  EXPECT_EQ(db.Find("a.x"), std::nullopt);  // case-sensitive
  db.Clear();
  EXPECT_EQ(db.Find("A.x"), std::nullopt);
}

}  // namespace
}  // namespace tarn::testing
