/*
 * Runs long random editing sessions on example models and checks that the history can reproduce
 * every state. A seeded editor performs one edit per step, and the test compares the saved text
 * before and after it, undoes and redoes it at once, and at the end unwinds and replays the whole
 * session. After each edit and each undo of the unwinding, the model's index from references to
 * lines is compared with the lines themselves. An edit that records no command must leave the
 * saved text as it was.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "editor/panel_editor.h"
#include "editor/variable_editing.h"
#include "kinds/block_factory.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "model_file/model_reader.h"
#include "model_file/model_writer.h"
#include "support/model_builder.h"
#include "support/saved_text.h"

namespace tarn::testing {
namespace {

// Every line is listed under its references, and nothing else is: under the reference of any
// line or variable there are exactly the places of the lines that carry it.
void ExpectIndexHolds(const SimModel& model) {
  // Sets, so that a reference shared by several lines is looked up, and its lines counted, only
  // once. References of variables are added below to catch entries left behind under a variable
  // that no longer has a line.
  std::set<std::string> inports, outports;
  for (std::size_t i = 0; i < model.connections.size(); ++i) {
    // This proves that no line is missing from the index; the loops further down prove that
    // nothing wrong or doubled is in it.
    const auto& in = model.LinesAtInport(model.connections[i].inport);
    const auto& out = model.LinesAtOutport(model.connections[i].outport);
    ASSERT_NE(std::find(in.begin(), in.end(), i), in.end()) << "line " << i;
    ASSERT_NE(std::find(out.begin(), out.end(), i), out.end()) << "line " << i;
    inports.insert(model.connections[i].inport);
    outports.insert(model.connections[i].outport);
  }
  for (const auto& block : model.components) {
    for (std::size_t k = 0; k < block->inputs().size(); ++k)
      inports.insert(block->InputReference(k));
    for (std::size_t k = 0; k < block->outputs().size(); ++k) {
      outports.insert(block->OutputReference(k));
    }
  }
  std::size_t listed_in = 0, listed_out = 0;
  for (const auto& reference : inports) {
    for (const std::size_t place : model.LinesAtInport(reference)) {
      ASSERT_LT(place, model.connections.size()) << reference;
      ASSERT_EQ(model.connections[place].inport, reference) << "line " << place;
      ++listed_in;
    }
  }
  for (const auto& reference : outports) {
    for (const std::size_t place : model.LinesAtOutport(reference)) {
      ASSERT_LT(place, model.connections.size()) << reference;
      ASSERT_EQ(model.connections[place].outport, reference) << "line " << place;
      ++listed_out;
    }
  }
  // Each line was found at least once above, so equal totals mean it is listed exactly once. A
  // place entered twice would pass the checks in the loops but make the sum too large.
  EXPECT_EQ(listed_in, model.connections.size());
  EXPECT_EQ(listed_out, model.connections.size());
}

Point Center(const TarnComponent& block) {
  // Half the width is added to the left edge instead of halving the sum of both edges, which keeps
  // the intermediate values small.
  return {block.rect().left + (block.rect().right - block.rect().left) / 2,
          block.rect().top + (block.rect().bottom - block.rect().top) / 2};
}

// Edits a model at random as a user would, through the panel's gestures, the variable dialog,
// the property dialogs, the settings and the clipboard, answering every question at random.
class RandomEditor {
 public:
  RandomEditor(SimModel& model, SimSettings& settings, CommandHistory& history, unsigned seed)
      : model_(model), settings_(settings), history_(history), random_(seed) {}

  void Step() {
    // Pick gives 0 to 12, and 12 falls to the default. Dropping thus has two chances in 13 and
    // every other edit one, which helps to keep the model from running empty.
    switch (Pick(13)) {
      case 0:
        Drop();
        break;
      case 1:
        Move();
        break;
      case 2:
        ToFront();
        break;
      case 3:
        Connect();
        break;
      case 4:
        Reshape();
        break;
      case 5:
        Delete();
        break;
      case 6:
        Variables();
        break;
      case 7:
        Properties();
        break;
      case 8:
        Settings();
        break;
      case 9:
        Paste();
        break;
      case 10:
        Cut();
        break;
      case 11:
        RemoveMany();
        break;
      default:
        Drop();
        break;
    }
  }

  PanelEditor& editor() { return editor_; }
  // Declared ahead of the editor at the end of the class, which is built with a reference to it.
  RecordingFrontend frontend;

 private:
  // Gives 0 to n - 1. n must not be zero, as n - 1 would wrap to the largest value; callers rule
  // out empty lists first or add one to the size.
  std::size_t Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  int Shift() { return std::uniform_int_distribution<int>(-150, 150)(random_); }
  bool Coin() { return Pick(2) == 0; }
  // The model keeps ownership, so the pointer is good only until an edit removes the block. Null
  // means that the model has no blocks.
  TarnComponent* AnyBlock() {
    if (model_.components.empty()) return nullptr;
    return model_.components[Pick(model_.components.size())].get();
  }
  // Sets the flags directly, each with a chance of one in three, without going through the
  // history.
  void SelectSome() {
    for (auto& block : model_.components) block->selected = Pick(3) == 0;
    for (auto& line : model_.connections) line.selected = Pick(3) == 0;
  }
  // Only the letters a to f, so that names soon clash and the handling of duplicates is exercised.
  std::string Name() { return std::string(1, static_cast<char>('a' + Pick(6))); }

  void Drop() {
    static const std::int32_t kinds[] = {kTypeClock,      kTypeSine,    kTypeConstant,
                                         kTypeStep,       kTypeSum,     kTypeProduct,
                                         kTypeFileOutput, kTypeMonitor, 0};
    const std::int32_t type = kinds[Pick(std::size(kinds))];
    auto block = CreateBlock(type);
    block->type = type;
    // Every dropped block asks for the same name, so from the second one on the name is usually
    // taken.
    block->DefineName("B");
    const std::int32_t left = 100 + Shift();
    const std::int32_t top = 100 + Shift();
    block->DefineRect({left, top, left + 100, top + 120});
    // The four kinds listed here are sources and get no input; file output and monitor get no
    // output. The block is not in a model yet, hence the null model passed along with each
    // variable.
    if (type != kTypeClock && type != kTypeSine && type != kTypeConstant && type != kTypeStep) {
      block->AddInput(nullptr, frontend, "u", 1001, 0);
    }
    if (type != kTypeFileOutput && type != kTypeMonitor)
      block->AddOutput(nullptr, frontend, "y", 1001);
    editor_.DropBlock(std::move(block));
  }
  void Move() {
    TarnComponent* block = AnyBlock();
    if (block == nullptr) return;
    // Selecting before the press means that the pressed block may be part of a group, in which
    // case the drag concerns several blocks.
    SelectSome();
    const Point p = Center(*block);
    editor_.LeftButtonDown(p, false, false);
    // Each position is measured from the press and not from the one before, so the pointer stays
    // within 150 of where it started.
    for (int i = 0; i < 3; ++i) editor_.MouseMove({p.x + Shift(), p.y + Shift()}, true);
    editor_.LeftButtonUp();
  }
  void ToFront() {
    if (TarnComponent* block = AnyBlock()) {
      editor_.LeftButtonDown(Center(*block), true, false);
      editor_.LeftButtonUp();
    }
  }
  void Connect() {
    TarnComponent* from = AnyBlock();
    TarnComponent* to = AnyBlock();
    // Testing one pointer is enough: both come from the same model, so if one block exists the
    // other pick is not null either. They may be the same block, which tries a line from a block
    // to itself.
    if (from == nullptr || from->outputs().empty() || to->inputs().empty()) return;
    const Point out = from->outputs()[Pick(from->outputs().size())].position;
    const Point in = to->inputs()[Pick(to->inputs().size())].position;
    // The press lies 2 to the right of the output and the release 2 to the left of the input, a
    // little off the exact positions.
    editor_.LeftButtonDown({out.x + 2, out.y}, false, false);
    editor_.MouseMove({in.x - 2, in.y}, true);
    editor_.LeftButtonUp();
  }
  void Reshape() {
    if (model_.connections.empty()) return;
    const ConnLine& line = model_.connections[Pick(model_.connections.size())];
    const std::vector<Point> route = line.RoutePoints();
    // Takes a segment in the middle of the route: with six points 6 / 2 - 1 = 2, the one between
    // points 2 and 3. Its midpoint is then where the line is grabbed.
    const std::size_t segment = route.size() / 2 - 1;
    const Point p{(route[segment].x + route[segment + 1].x) / 2,
                  (route[segment].y + route[segment + 1].y) / 2};
    editor_.LeftButtonDown(p, false, false);
    editor_.MouseMove({p.x + Shift(), p.y + Shift()}, true);
    editor_.LeftButtonUp();
  }
  void Delete() {
    SelectSome();
    // One answer for each block in the model, enough even if every one were selected and asked
    // about. Those left over are cleared afterwards so that they cannot answer a later question.
    for (std::size_t i = 0; i < model_.components.size(); ++i) {
      frontend.ok_cancel_answers.push_back(Coin());
    }
    editor_.DeleteKey();
    frontend.ok_cancel_answers.clear();
  }
  void Variables() {
    TarnComponent* block = AnyBlock();
    if (block == nullptr) return;
    VariableEditing editing(&model_, *block, history_, frontend);
    // Dividing by 7 mostly gives values without a finite decimal form, such as 10 / 7, so the
    // comparison of saved texts also covers how doubles are written.
    const double value = Shift() / 7.0;
    frontend.variable_answers = {VariableInfo{"", Name(), "double", value}};
    switch (Pick(6)) {
      case 0:
        editing.AddInput();
        break;
      case 1:
        editing.AddOutput();
        break;
      case 2:
        // The extra one lets the index fall just past the last variable, and makes it 0 for a
        // block without inputs. Such a request must leave the model and the history consistent
        // too.
        editing.ModifyInput({Pick(block->inputs().size() + 1)});
        break;
      case 3:
        editing.ModifyOutput({Pick(block->outputs().size() + 1)});
        break;
      case 4:
        frontend.ok_cancel_answers = {true};
        editing.DeleteInputs({Pick(block->inputs().size() + 1)});
        break;
      default:
        frontend.ok_cancel_answers = {true};
        editing.DeleteOutputs({Pick(block->outputs().size() + 1)});
        break;
    }
    frontend.variable_answers.clear();
    frontend.ok_cancel_answers.clear();
  }
  void Properties() {
    TarnComponent* block = AnyBlock();
    if (block == nullptr) return;
    const double v = Shift() / 3.0;
    frontend.definition_answers = {
        ComponentDefinition{Coin() ? Name() + "x" : block->name(), "lib" + Name() + ".so", "f",
                            Coin() ? "comment " + Name() : block->comment}};
    // New values of the kind's settings, one of each type as the kind describes them.
    std::vector<SettingValue> values;
    // The answers have to match the settings in number, order and type, so they are built from the
    // block's own list. What is neither a number nor a text gets a truth value.
    for (const Setting& setting : block->Settings()) {
      if (std::holds_alternative<double>(setting.value)) {
        // The factor grows with the place in the list, giving v, 2v, 3v and so on, so that two
        // numbers put back in each other's place show up unless v is zero.
        values.emplace_back(v * static_cast<double>(values.size() + 1));
      } else if (std::holds_alternative<std::string>(setting.value)) {
        values.emplace_back("out" + Name() + ".txt");
      } else {
        values.emplace_back(Coin());
      }
    }
    frontend.settings_answers = {values};
    editor_.EditProperties(*block);
    frontend.definition_answers.clear();
    frontend.settings_answers.clear();
  }
  void Settings() {
    // Starts from the current settings, and each coin may keep a value. When both stay the same,
    // the test accepts either no command or one that undoes cleanly.
    SimSettings next = settings_;
    next.end_time = Coin() ? next.end_time : 1 + Pick(5);
    next.step_time = Coin() ? next.step_time : 0.01 * static_cast<double>(1 + Pick(3));
    SetSimSettings(settings_, history_, next);
  }
  void Paste() {
    SelectSome();
    // The text goes back into the model it came from, so the copied names are already in use and
    // the paste has to find new ones.
    const std::string text = editor_.CopySelection();
    if (Coin()) {
      // The pointer lands between 50 and 350 in both directions.
      editor_.Paste(text, Point{Shift() + 200, Shift() + 200});
    } else {
      editor_.Paste(text);
    }
  }
  void Cut() {
    SelectSome();
    editor_.CutSelection();
  }
  // One block alone, then the other selected ones at once, then the selected lines: one command.
  void RemoveMany() {
    SelectSome();
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < model_.components.size(); ++i) {
      if (model_.components[i]->selected == 1) places.push_back(i);
    }
    Removal removal(model_);
    if (!places.empty() && Coin()) {
      // Places were gathered in rising order, so taking the last one first leaves the remaining
      // places valid.
      removal.RemoveBlock(places.back());
      places.pop_back();
    }
    removal.RemoveBlocks(places);
    places.clear();
    // Line places are gathered only now, because removing blocks can take lines with them and
    // shift the places of the rest.
    for (std::size_t i = 0; i < model_.connections.size(); ++i) {
      if (model_.connections[i].selected == 1) places.push_back(i);
    }
    removal.RemoveLines(places);
    // The removals above are steps of one edit, so they enter the history together here.
    removal.Record(history_);
  }

  SimModel& model_;
  SimSettings& settings_;
  CommandHistory& history_;
  std::mt19937 random_;
  PanelEditor editor_{model_, history_, frontend};
};

class EditHistoryTest : public ::testing::TestWithParam<std::tuple<const char*, unsigned>> {};

TEST_P(EditHistoryTest, UndoingEveryEditGivesTheFileBackAndRedoingGivesTheLastOne) {
  const auto [example, seed] = GetParam();
  SimModel model;
  SimSettings settings;
  CommandHistory history;
  RandomEditor editor(model, settings, history, seed);
  ASSERT_EQ(
      LoadModelFile(editor.frontend, std::string(TARN_EXAMPLES "/") + example, model, settings), 1);
  const std::string opened = SavedText(model, settings);
  std::string before = opened;
  for (int i = 0; i < 400; ++i) {
    // The count tells whether the step recorded something. This relies on the history growing with
    // each command; one that dropped old commands at a limit would make an edit look like none.
    const std::size_t commands = history.undo_count();
    editor.Step();
    // An ASSERT inside the helper leaves only the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(ExpectIndexHolds(model)) << "after edit " << i;
    const std::string after = SavedText(model, settings);
    if (history.undo_count() == commands) {
      // Nothing recorded: nothing changed.
      ASSERT_EQ(after, before) << "edit " << i;
      continue;
    }
    // Each command on its own, straight away: back and forth.
    history.Undo();
    // Checking each command at once names the edit that fails, where the long unwinding below
    // would only show that some edit did.
    ASSERT_EQ(SavedText(model, settings), before) << "undo of edit " << i;
    history.Redo();
    ASSERT_EQ(SavedText(model, settings), after) << "redo of edit " << i;
    before = after;
  }
  const std::string edited = SavedText(model, settings);
  const std::size_t edits = history.undo_count();
  // Guards against a run that passes because hardly anything was recorded: more than 100 of the
  // 400 steps must have left a command.
  EXPECT_GT(edits, 100u);
  // Unlike the single undos above, this takes commands back from states that were themselves
  // reached by undoing, right down to the opened file.
  while (history.CanUndo()) {
    history.Undo();
    ASSERT_NO_FATAL_FAILURE(ExpectIndexHolds(model)) << "undo " << history.undo_count();
  }
  EXPECT_EQ(SavedText(model, settings), opened);
  // With everything undone the model equals the file as opened, so the history must not report it
  // as changed.
  EXPECT_FALSE(history.IsModified());
  while (history.CanRedo()) history.Redo();
  EXPECT_EQ(SavedText(model, settings), edited);
  // Replaying must neither add commands nor lose them.
  EXPECT_EQ(history.undo_count(), edits);
  ExpectIndexHolds(model);
}

// Each of the four examples runs with two different seeds. The number belongs to the case, so a
// failing session can be repeated with the same standard library.
INSTANTIATE_TEST_SUITE_P(Examples, EditHistoryTest,
                         ::testing::Values(std::make_tuple("sine_cosine_sum.msm", 1u),
                                           std::make_tuple("step_response.msm", 2u),
                                           std::make_tuple("feedback_delay.msm", 3u),
                                           std::make_tuple("bundled_library.msm", 4u),
                                           std::make_tuple("step_response.msm", 5u),
                                           std::make_tuple("sine_cosine_sum.msm", 6u),
                                           std::make_tuple("feedback_delay.msm", 7u),
                                           std::make_tuple("bundled_library.msm", 8u)));

}  // namespace
}  // namespace tarn::testing
