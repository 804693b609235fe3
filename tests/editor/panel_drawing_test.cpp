#include "editor/panel_drawing.h"

#include <gtest/gtest.h>

#include "model/component_type.h"
#include "support/model_builder.h"

namespace tarn::testing {
namespace {

TEST(PanelDrawing, LinesThenBlocksWithCaptionsArrowheadsAndLabels) {
  RecordingFrontend frontend;
  SimModel model;
  auto& sine = AddBlock(model, frontend, kTypeSine, "sin", {}, {});
  sine.DefineRect({40, 30, 140, 150});
  sine.AddOutput(&model, frontend, "y", 1001);
  auto& filer = AddBlock(model, frontend, kTypeFileOutput, "filer", {}, {});
  filer.DefineRect({300, 30, 400, 150});
  filer.AddInput(&model, frontend, "x", 1001, 0);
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
  // Faces, which follow the labels, have tests of their own.
  PanelDrawOptions without_faces;
  without_faces.faces = false;
  EXPECT_EQ(DrawModel(model, without_faces).items, expected.items);

  // Removing the first block renumbers the caption of the next.
  model.RemoveComponent(0);
  const auto items = DrawModel(model, without_faces).items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].text, "filer(0)");
}

// Names show where the block has room for them, edge by edge, and not at all with the toggle
// off; the handles of the block asked for come last, over everything, when it is in view.
TEST(PanelDrawing, PortNamesWhereTheyFitAndHandlesOverEverything) {
  RecordingFrontend frontend;
  SimModel model;
  AddBlock(model, frontend, kTypeSum, "A", {{"a"}, {"b"}}, {"y"});
  auto& b = AddBlock(model, frontend, kTypeSum, "B", {{"a"}, {"b"}}, {"y"});
  const auto names = [&](const DisplayList& list) {
    std::string shown;
    for (const DrawItem& item : list.items) {
      if (item.font == FontRole::Label) shown += item.text;
    }
    return shown;
  };
  const struct {
    Rect rect;
    const char* shown;
  } cases[] = {
      {{300, 0, 330, 120}, "aby"},  // 12 units from the arrowhead's box to the middle
      {{300, 0, 328, 120}, ""},
      {{300, 0, 400, 20}, "aby"},  // the inputs 10 apart
      {{300, 0, 400, 19}, "y"},
  };
  // Faces are left out: theirs are other texts (their own tests have them).
  PanelDrawOptions options;
  options.faces = false;
  for (const auto& c : cases) {
    b.Resize(&model, c.rect);
    EXPECT_EQ(names(DrawModel(model, options)), std::string("aby") + c.shown) << c.rect.right;
  }

  const DisplayList full = DrawModel(model, options);
  options.port_names = false;
  const DisplayList plain = DrawModel(model, options);
  EXPECT_EQ(names(plain), "");
  EXPECT_EQ(plain.items.size(), full.items.size() - 4);  // the rest as it was
  PanelDrawOptions whole;
  whole.port_names = false;
  EXPECT_EQ(DrawWholeModel(model, {.port_names = false}).items, DrawModel(model, whole).items);

  options.port_names = true;
  options.handles = 0;
  const DisplayList with_handles = DrawModel(model, options);
  ASSERT_EQ(with_handles.items.size(), full.items.size() + 8);
  const std::array<Rect, 8> handles = HandleRects(model.components[0]->rect(), kHandleSize);
  for (std::size_t h = 0; h < 8; ++h) {
    const DrawItem& item = with_handles.items[full.items.size() + h];
    EXPECT_EQ(item.kind, DrawItem::Kind::Rectangle);
    EXPECT_EQ(item.rect, handles[h]);
  }
  options.visible = Rect{200, 0, 500, 300};                                  // A out of view
  EXPECT_EQ(DrawModel(model, options).items.size(), full.items.size() - 8);  // B alone
}

// What a view draws is the whole drawing less what lies outside it: the same items, in the same
// order, with the captions' numbers of the whole list; with or without an index.
TEST(PanelDrawing, AViewDrawsWhatMeetsItAndSmallZoomsOnlyOutlinesAndLines) {
  RecordingFrontend frontend;
  SimModel model;
  for (int i = 0; i < 40; ++i) {
    auto& block =
        AddBlock(model, frontend, kTypeSum, "b" + std::to_string(i), {{"u"}, {"v"}}, {"y"});
    block.MoveBy(&model, (i % 8) * 160, (i / 8) * 150);
  }
  for (int i = 1; i < 40; ++i) {
    Connect(model, "b" + std::to_string(i - 1) + ".y", "b" + std::to_string(i) + ".u");
  }
  model.components[9]->selected = 1;
  model.connections[4].selected = 1;
  const PanelIndex index(model);

  // The full drawing, cut into the items of each line and of each block.
  const DisplayList full = DrawModel(model);
  const std::size_t per_block = (full.items.size() - model.connections.size()) / 40;
  ASSERT_EQ(per_block, 11u);  // a sum's face: its Σ and two signs
  const auto expected = [&](Rect view, bool details) {
    DisplayList list;
    for (std::size_t i = 0; i < model.connections.size(); ++i) {
      if (LineMeets(model.connections[i], view)) list.items.push_back(full.items[i]);
    }
    for (std::size_t b = 0; b < 40; ++b) {
      if (!BlockMeets(*model.components[b], view)) continue;
      for (std::size_t k = 0; k < per_block; ++k) {
        const DrawItem& item = full.items[model.connections.size() + b * per_block + k];
        const bool arrowhead = item.kind == DrawItem::Kind::Polyline;
        if (details || (item.kind != DrawItem::Kind::Text && !arrowhead)) {
          list.items.push_back(item);
        }
      }
    }
    return list.items;
  };
  const Rect views[] = {{0, 0, 800, 620},
                        {300, 200, 700, 400},
                        {-500, -500, -400, -400},
                        {1000, 500, 1001, 501},
                        {-200, -200, 2000, 2000}};
  for (const Rect& view : views) {
    for (const bool details : {true, false}) {
      SCOPED_TRACE(::testing::Message() << view.left << "," << view.top << " details " << details);
      // A pen's width more on every side.
      const Rect wider{view.left - 1, view.top - 1, view.right + 1, view.bottom + 1};
      EXPECT_EQ(DrawModel(model, {view, details, &index}).items, expected(wider, details));
      EXPECT_EQ(DrawModel(model, {view, details, nullptr}).items, expected(wider, details));
    }
  }
  // A small view in the middle of the model draws a few blocks only.
  const auto items = DrawModel(model, {Rect{300, 200, 500, 350}, true, &index}).items;
  EXPECT_LT(items.size(), full.items.size() / 5);
  EXPECT_GT(items.size(), 0u);
  // Without details: rectangles and lines only.
  EXPECT_EQ(DrawModel(model, {std::nullopt, false, nullptr}).items.size(),
            model.connections.size() + 40);
}

}  // namespace
}  // namespace tarn::testing
