#include "editor/block_face_drawing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "draw/svg_writer.h"
#include "editor/panel_drawing.h"
#include "kinds/kinds.h"
#include "model/command_history.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "support/model_builder.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// A new block of the kind with the ports the palette gives it, in `rect`.
TarnComponent& AddKind(SimModel& model, const KindDescription& kind, Rect rect = {0, 0, 100, 120}) {
  RecordingFrontend frontend;
  auto block = CreateBlock(kind.code);
  block->DefineName(kind.block_name);
  for (const PortDescription& port : kind.inputs.ports) {
    block->AddInput(nullptr, frontend, port.name, 1001, port.default_value);
  }
  for (const PortDescription& port : kind.outputs.ports) {
    block->AddOutput(nullptr, frontend, port.name, 1001);
  }
  block->DefineRect(rect);
  TarnComponent* raw = block.get();
  model.AddComponent(std::move(block));
  return *raw;
}

// What the faces add to the drawing: the items after those drawn without them, which stay the
// same and in the same order.
std::vector<DrawItem> FaceItems(const SimModel& model) {
  PanelDrawOptions without;
  without.faces = false;
  const auto plain = DrawModel(model, without).items;
  auto items = DrawModel(model).items;
  EXPECT_GE(items.size(), plain.size());
  if (items.size() < plain.size()) return {};
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), items.begin()));
  return {items.begin() + static_cast<std::ptrdiff_t>(plain.size()), items.end()};
}

Strings Texts(const std::vector<DrawItem>& items) {
  Strings texts;
  for (const DrawItem& item : items) {
    if (item.kind == DrawItem::Kind::Text) texts.push_back(item.text);
  }
  return texts;
}

std::size_t Strokes(const std::vector<DrawItem>& items) {
  std::size_t strokes = 0;
  for (const DrawItem& item : items) strokes += item.kind == DrawItem::Kind::Polyline;
  return strokes;
}

bool Inside(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top &&
         inner.bottom <= outer.bottom;
}

bool Meet(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Every face item inside the block, its texts as wide as their boxes at most and clear of the
// port labels; nothing where the caption goes.
void ExpectInsideAndClearOfLabels(const SimModel& model, const std::vector<DrawItem>& face) {
  const TarnComponent& block = *model.components[0];
  const Rect& r = block.rect();
  std::vector<Rect> labels;
  PanelDrawOptions without;
  without.faces = false;
  for (const DrawItem& item : DrawModel(model, without).items) {
    if (item.kind == DrawItem::Kind::Text && item.font == FontRole::Label) {
      labels.push_back({item.rect.left, item.rect.top,
                        item.rect.left + static_cast<std::int32_t>(EstimatedTextWidth(item.text)),
                        item.rect.bottom});
      if (item.flags & kTextRight) {
        labels.back().left = item.rect.right - labels.back().Width();
        labels.back().right = item.rect.right;
      }
    }
  }
  for (const DrawItem& item : face) {
    if (item.kind == DrawItem::Kind::Polyline) {
      for (const Point p : item.points) EXPECT_TRUE(r.Contains(p)) << p.x << "," << p.y;
      continue;
    }
    ASSERT_EQ(item.kind, DrawItem::Kind::Text);
    EXPECT_TRUE(Inside(r, item.rect)) << item.text;
    EXPECT_EQ(item.flags & kTextNoClip, 0u) << item.text;
    EXPECT_LE(EstimatedTextWidth(item.text), item.rect.Width()) << item.text;
    for (const Rect& label : labels) EXPECT_FALSE(Meet(label, item.rect)) << item.text;
  }
}

// Every kind's face at its defaults in a new block of the usual size: its texts, and whether it
// draws strokes (a picture, a bar, a triangle).
TEST(BlockFace, EveryKindShowsItsFaceInsideANewBlock) {
  const std::map<std::string, std::pair<Strings, bool>> expected = {
      {"Clock", {{}, true}},
      {"Sine", {{"A=1"}, true}},
      {"Cosine", {{"A=1"}, true}},
      {"Constant", {{"1"}, false}},
      {"Step", {{"T=0"}, true}},
      {"Ramp", {{"slope=1"}, true}},
      {"PulseGenerator", {{"P=1"}, true}},
      {"SquareWave", {{"P=1"}, true}},
      {"Chirp", {{"f0=0.1", "f1=1"}, true}},
      {"RandomNumber", {{"均匀分布"}, true}},
      {"DataFile", {{}, true}},
      {"Sum", {{"Σ", "+", "+"}, false}},
      {"Product", {{"×"}, false}},
      {"Reciprocal", {{"1", "u"}, true}},
      {"Gain", {{"1"}, true}},
      {"Divide", {{"u1", "u2"}, true}},
      {"MathFunction", {{"sqrt(u)"}, false}},
      {"Expression", {{"u1"}, false}},
      {"MinMax", {{"min"}, false}},
      {"Saturation", {{}, true}},
      {"DeadZone", {{}, true}},
      {"RateLimiter", {{}, true}},
      {"Relay", {{}, true}},
      {"Quantizer", {{"q=0.5"}, true}},
      {"Lookup1D", {{}, true}},
      {"Compare", {{"u1 < u2"}, false}},
      {"Logic", {{"AND"}, false}},
      {"Switch", {{"u2≥0"}, true}},
      {"Integrator", {{"1", "s"}, true}},
      {"TransferFunction", {{"1", "s+1"}, true}},
      {"StateSpace", {{"ẋ=Ax+Bu", "y=Cx+Du"}, false}},
      {"FirstOrderLag", {{"1", "s+1"}, true}},
      {"PID", {{"PID", "Kp=1", "Ki=0", "Kd=0"}, false}},
      {"Derivative", {{"s", "0.01s+1"}, true}},
      {"TransportDelay", {{"e^(-s)"}, false}},
      {"UnitDelay", {{"1", "z"}, true}},
      {"ZeroOrderHold", {{"Ts=0.1"}, true}},
      {"DiscreteTransferFunction", {{"z⁻¹", "1-0.5z⁻¹"}, true}},
      {"DiscreteIntegrator", {{"0.1", "z-1"}, true}},
      {"DiscreteStateSpace", {{"x⁺=Ax+Bu", "y=Cx+Du", "Ts=0.1"}, false}},
      {"FileOutput", {{}, true}},
      {"Monitor", {{}, true}},
      {"XYPlot", {{}, true}},
  };
  for (const KindDescription* kind : Kinds()) {
    SCOPED_TRACE(kind->id);
    SimModel model;
    AddKind(model, *kind);
    const auto face = FaceItems(model);
    EXPECT_FALSE(face.empty());
    ExpectInsideAndClearOfLabels(model, face);
    const auto row = expected.find(kind->id);
    ASSERT_NE(row, expected.end()) << "a kind without a row";
    EXPECT_EQ(Texts(face), row->second.first);
    EXPECT_EQ(Strokes(face) > 0, row->second.second);
  }
}

TEST(BlockFace, AGainIsATriangleAroundItsFactor) {
  SimModel model;
  AddKind(model, *FindKindById("Gain"));
  const auto face = FaceItems(model);
  ASSERT_EQ(face.size(), 2u);
  // Between the labels "u" and "y": 12 units from each side, 3 from top and bottom.
  EXPECT_EQ(face[0].points, (std::vector<Point>{{14, 31}, {85, 59}, {14, 87}, {14, 31}}));
  EXPECT_EQ(face[1].text, "1");
  EXPECT_EQ(face[1].rect, (Rect{16, 52, 68, 66}));
  EXPECT_EQ(face[1].font, FontRole::Label);
}

TEST(BlockFace, AFractionHasItsBarBetweenNumeratorAndDenominator) {
  SimModel model;
  AddKind(model, *FindKindById("TransferFunction"));
  const auto face = FaceItems(model);
  ASSERT_EQ(face.size(), 3u);
  EXPECT_EQ(face[0].text, "1");
  EXPECT_EQ(face[2].text, "s+1");
  const std::int32_t bar = face[1].points[0].y;
  EXPECT_EQ(face[0].rect.bottom, bar);
  EXPECT_EQ(face[2].rect.top, bar + 1);
  // As wide as the wider text and a little more, centred in the room.
  EXPECT_EQ(face[1].points[1].x - face[1].points[0].x + 1, 21 + 6);
}

// A long number is shortened; a text still too wide ends in "…" within its room.
TEST(BlockFace, LongNumbersAndTextsAreShortenedToFit) {
  SimModel model;
  TarnComponent& tf = AddKind(model, *FindKindById("TransferFunction"));
  tf.SetSettings({std::vector<double>{1.0 / 3}, std::vector<double>{1, 2.25, 0.333333333, 7, 1}});
  auto texts = Texts(FaceItems(model));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "0.3333");
  EXPECT_TRUE(texts[1].starts_with("s⁴+2.25s")) << texts[1];
  EXPECT_TRUE(texts[1].ends_with("…")) << texts[1];
  ExpectInsideAndClearOfLabels(model, FaceItems(model));

  SimModel gain_model;
  AddKind(gain_model, *FindKindById("Gain")).SetSettings({-123456789.0});
  EXPECT_EQ(Texts(FaceItems(gain_model)), Strings{"-1.23e8"});

  EXPECT_EQ(FitText("abcdef", 42), "abcdef");
  EXPECT_EQ(FitText("abcdefg", 42), "abcd…");
  EXPECT_EQ(FitText("传递函数", 30), "传…");
  EXPECT_EQ(FitText("传递函数", 20), "");
}

// Too small for a face, a block shows its caption alone; a little larger, the faces that fit.
TEST(BlockFace, ABlockTooSmallForItsFaceKeepsItsCaptionAlone) {
  for (const KindDescription* kind : Kinds()) {
    SCOPED_TRACE(kind->id);
    SimModel model;
    AddKind(model, *kind, {0, 0, 24, 16});
    EXPECT_EQ(FaceItems(model), std::vector<DrawItem>{});
  }
  // Room for one line, not for a fraction's two.
  SimModel constant;
  AddKind(constant, *FindKindById("Constant"), {0, 0, 100, 24});
  EXPECT_EQ(Texts(FaceItems(constant)), Strings{"1"});
  SimModel integrator;
  AddKind(integrator, *FindKindById("Integrator"), {0, 0, 100, 24});
  EXPECT_EQ(FaceItems(integrator), std::vector<DrawItem>{});
}

TEST(BlockFace, ASumShowsTheSignOfEachInputBesideIt) {
  RecordingFrontend frontend;
  SimModel model;
  auto& sum = AddKind(model, *FindKindById("Sum"));
  sum.ModifyInput(&model, frontend, 1, "-u2", 1001, 0);
  sum.AddInput(&model, frontend, "u3", 1001, 0);
  const auto face = FaceItems(model);
  EXPECT_EQ(Texts(face), (Strings{"Σ", "+", "−", "+"}));
  for (std::size_t i = 0; i < 3; ++i) {
    const Rect& mark = face[1 + i].rect;
    EXPECT_EQ((mark.top + mark.bottom) / 2, sum.inputs()[i].position.y);
  }
  ExpectInsideAndClearOfLabels(model, face);
  // Inputs too close for a mark each: the sum keeps its Σ.
  for (int i = 4; i <= 12; ++i) sum.AddInput(&model, frontend, "u" + std::to_string(i), 1001, 0);
  EXPECT_EQ(Texts(FaceItems(model)), Strings{"Σ"});
}

// The face follows the settings at once, through the property command and its undo.
TEST(BlockFace, AnEditRedrawsTheFaceAndItsUndoRestoresIt) {
  RecordingFrontend frontend;
  CommandHistory history;
  SimModel model;
  auto& lag = AddKind(model, *FindKindById("FirstOrderLag"));
  frontend.settings_answers.push_back(std::vector<SettingValue>{2.5, 0.125});
  ASSERT_TRUE(EditProperties(model, history, frontend, lag));
  EXPECT_EQ(Texts(FaceItems(model)), (Strings{"2.5", "0.125s+1"}));
  history.Undo();
  EXPECT_EQ(Texts(FaceItems(model)), (Strings{"1", "s+1"}));
  history.Redo();
  EXPECT_EQ(Texts(FaceItems(model)), (Strings{"2.5", "0.125s+1"}));
}

TEST(BlockFace, AUserBlockShowsItsFunctionName) {
  RecordingFrontend frontend;
  SimModel model;
  auto& block = AddBlock(model, frontend, 1, "MSD", {{"F"}}, {"x"}, "tarn_blocks.so");
  block.function_name = "mass_spring_damper";
  block.DefineRect({0, 0, 100, 120});
  // Cut to its room between the labels.
  EXPECT_EQ(Texts(FaceItems(model)), Strings{"mass_spri…"});
  block.function_name.clear();
  EXPECT_EQ(FaceItems(model), std::vector<DrawItem>{});
}

// Faces are part of the details: a small zoom draws outlines only.
TEST(BlockFace, FacesComeWithTheDetailsOnly) {
  SimModel model;
  AddKind(model, *FindKindById("Monitor"));
  EXPECT_EQ(DrawModel(model, {std::nullopt, false, nullptr}).items.size(), 1u);
}

}  // namespace
}  // namespace tarn::testing
