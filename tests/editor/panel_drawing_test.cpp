#include "editor/panel_drawing.h"

#include <gtest/gtest.h>

#include "core/component_type.h"
#include "support/model_builder.h"

namespace tarn::testing {
namespace {

TEST(PanelDrawing, LinesThenBlocksWithCaptionsArrowheadsAndLabels) {
  RecordingFrontend frontend;
  SimModel model;
  auto& sine = AddBlock(model, frontend, kTypeSine, "sin", {}, {});
  sine.rect = {40, 30, 140, 150};
  sine.AddOutput(frontend, "y", 1001);
  auto& filer = AddBlock(model, frontend, kTypeFileOutput, "filer", {}, {});
  filer.rect = {300, 30, 400, 150};
  filer.AddInput(frontend, "x", 1001, 0);
  filer.selected = 1;
  Connect(model, "sin.y", "filer.x");
  model.connections[0].selected = 1;

  DisplayList expected;
  expected.Polyline({{145, 90}, {222, 90}, {222, 90}, {300, 90}}, kRed);
  expected.Rectangle({40, 30, 140, 150}, kBlue, kWhite);
  expected.Text("sin(0)", {20, 151, 160, 161}, kTextCenter | kTextNoClip, FontRole::Default);
  expected.Polyline({{140, 85}, {145, 90}, {140, 95}}, kBlack);
  expected.Text("y", {91, 85, 138, 95}, kTextRight | kTextVCenter, FontRole::Label);
  expected.Rectangle({300, 30, 400, 150}, kRed, kWhite);
  expected.Text("filer(1)", {280, 151, 420, 161}, kTextCenter | kTextNoClip, FontRole::Default);
  expected.Polyline({{295, 85}, {300, 90}, {295, 95}}, kBlack);
  expected.Text("x", {302, 85, 349, 95}, kTextVCenter, FontRole::Label);
  EXPECT_EQ(DrawModel(model).items, expected.items);

  // Removing the first block renumbers the caption of the next.
  model.RemoveComponent(0);
  const auto items = DrawModel(model).items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].text, "filer(0)");
}

}  // namespace
}  // namespace tarn::testing
