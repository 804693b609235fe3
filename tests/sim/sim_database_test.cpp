#include "sim/sim_database.h"

#include <gtest/gtest.h>

#include "support/recording_frontend.h"

namespace tarn::testing {
namespace {

TEST(SimDatabase, NamedCells) {
  RecordingFrontend frontend;
  SimDatabase db;
  const auto a = db.CreateElement(frontend, "A.x");
  db.SetValue(frontend, "A.x", 2.5);
  // A second creation keeps the element and its value.
  EXPECT_EQ(db.CreateElement(frontend, "A.x"), a);
  EXPECT_EQ(db.GetValue(frontend, "A.x"), 2.5);
  EXPECT_EQ(db.Size(), 1u);
  EXPECT_TRUE(frontend.messages.empty());

  EXPECT_EQ(db.GetValue(frontend, "a.x"), 0.0);  // case-sensitive
  db.SetValue(frontend, "B.y", 1);
  EXPECT_EQ(db.Size(), 1u);
  db.Clear();
  EXPECT_EQ(db.GetValue(frontend, "A.x"), 0.0);
  EXPECT_EQ(frontend.messages,
            (std::vector<std::string>{"获取数据库元素 a.x 的值出错", "设定数据库元素 B.y 的值出错",
                                      "获取数据库元素 A.x 的值出错"}));
}

}  // namespace
}  // namespace tarn::testing
