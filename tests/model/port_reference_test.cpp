/*
 * Checks that splitting a port reference at its dots and joining the pieces again are inverse
 * operations. A name may itself hold dots, so one text can mean several block and variable pairs,
 * and the tests fix their order.
 */
#include "model/port_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn::testing {
namespace {

struct SplitCase {
  std::string reference;
  std::vector<PortSplit> splits;  // in the order a resolver tries them
};

// Text without a dot yields no split, while "." yields one whose two halves are both empty. For
// "A..b" the second split leaves the first dot in the block, "A.".
TEST(PortReferenceTest, SplitsAtEveryDotShortestBlockFirst) {
  const std::vector<SplitCase> cases = {
      {"", {}},
      {"plain", {}},
      {"A.b", {{"A", "b"}}},
      {"A.b.c", {{"A", "b.c"}, {"A.b", "c"}}},
      {"A.b.c.d", {{"A", "b.c.d"}, {"A.b", "c.d"}, {"A.b.c", "d"}}},
      {".", {{"", ""}}},
      {".b", {{"", "b"}}},
      {"A.", {{"A", ""}}},
      {"A..b", {{"A", ".b"}, {"A.", "b"}}},
      {".A.b.", {{"", "A.b."}, {".A", "b."}, {".A.b", ""}}},
      {"模块.输入", {{"模块", "输入"}}},
  };
  for (const SplitCase& c : cases) {
    std::vector<PortSplit> splits;
    for (const PortSplit split : PortSplits(c.reference)) splits.push_back(split);
    EXPECT_EQ(splits, c.splits) << c.reference;
    for (const PortSplit& split : splits) {
      EXPECT_EQ(PortReference(split.block, split.variable), c.reference) << c.reference;
    }
  }
}

TEST(PortReferenceTest, FormsTheTextTheEngineNamesAVariableBy) {
  EXPECT_EQ(PortReference("Sum1", "y"), "Sum1.y");
  EXPECT_EQ(PortReference("A.b", "c.d"), "A.b.c.d");
  EXPECT_EQ(PortReference("", ""), ".");
}

}  // namespace
}  // namespace tarn::testing
