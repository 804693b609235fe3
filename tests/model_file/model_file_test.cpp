/*
 * Tests that turn a simulation model into XML text and back, and check both directions against
 * fixture files. Most cases start from the text of one small fixture, a sine block wired to a file
 * output block, change it by string replacement, and load the result into a fresh model. A load
 * returns 1 or 0 and passes its messages to a RecordingFrontend, so a case can compare the exact
 * wording as well as the model. Refusal cases start from a model or settings with known contents
 * and check that these are still there afterwards. Saved texts are compared with the creation time
 * taken out, because that attribute changes from one save to the next.
 */
#include <iconv.h>

#include <regex>

#include "kinds/tarn_math.h"
#include "kinds/tarn_output_filer.h"
#include "kinds/tarn_output_monitor.h"
#include "kinds/tarn_sources.h"
#include "kinds/tarn_user_block.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "model_file/model_reader.h"
#include "model_file/model_writer.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "sim/sim_run.h"
#include "support/model_builder.h"
#include "support/saved_text.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// Reads the file again on each call and returns a fresh string, so a test can alter its copy
// without affecting another test.
std::string Fixture() {
  return ReadFile(std::string(TARN_FIXTURES) + "/sine_filer.msm");
}

// Changes the first occurrence only, so `from` has to be long enough to hit the intended place. A
// missing `from` fails the test: otherwise a changed fixture would leave the text as it was and
// the case would test nothing. The check is an EXPECT because gtest's ASSERT macros cannot be used
// in a function that returns a value.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Cuts out the text from `begin` up to and including `end`.
std::string Cut(std::string text, const std::string& begin, const std::string& end) {
  const auto a = text.find(begin);
  // The search starts at `a`, so the first `end` after `begin` closes the cut even when the same
  // `end`, such as "/>", also occurs earlier. If `begin` is missing, `a` is npos and this search
  // finds nothing either.
  const auto b = text.find(end, a);
  EXPECT_TRUE(a != std::string::npos && b != std::string::npos) << begin;
  if (a != std::string::npos && b != std::string::npos) text.erase(a, b + end.size() - a);
  return text;
}

// Builds in code the model that the fixture describes and expects the same text. The settings are
// passed as `{}`, so the test also pins the default SimSettings to the fixture's 0, 3 and 0.01.
TEST(ModelWriter, WritesNodesAttributesAndOrderExactly) {
  RecordingFrontend frontend;
  SimModel model;
  auto sine = CreateBlock(kTypeSine);
  sine->DefineName("sin");
  // A Rect lists left, top, right, bottom, while the file writes left, right, top, bottom.
  // Swapping the two middle values here would show up as a different rect element.
  sine->DefineRect({40, 30, 140, 150});
  sine->AddOutput(nullptr, frontend, "y", kVariableDouble);
  model.AddComponent(std::move(sine));
  auto filer = CreateBlock(kTypeFileOutput);
  filer->DefineName("filer");
  filer->DefineRect({300, 30, 400, 150});
  filer->AddInput(nullptr, frontend, "x", kVariableDouble, 0);
  dynamic_cast<Tarn_output_filer&>(*filer).file_name = "result.txt";
  model.AddComponent(std::move(filer));
  Connect(model, "sin.y", "filer.x");

  EXPECT_EQ(WithoutCreateTime(ModelFileText(model, {})), WithoutCreateTime(Fixture()));
  // The comparison above ignores the creation time, so its form is checked separately: a
  // four-digit year, the month as a capitalised word, then a two-digit day and the time.
  const std::regex stamp(R"(CreateTime="\d{4}, [A-Z][a-z]+ \d{2}, \d{2}:\d{2}:\d{2}")");
  EXPECT_TRUE(std::regex_search(ModelFileText(model, {}), stamp));
}

TEST(ModelReader, LoadsTheFixture) {
  RecordingFrontend frontend;
  SimModel model;
  // Values that differ from the fixture's in each field, so that a load which left one of them
  // alone would fail the comparison below.
  SimSettings settings{9, 9, 9};
  ASSERT_EQ(LoadModelText(frontend, Fixture(), model, settings), 1);
  EXPECT_EQ(settings, (SimSettings{0, 3, 0.01}));
  // ASSERT rather than EXPECT, because the lines below index the components and would read past
  // the end of a shorter vector.
  ASSERT_EQ(model.components.size(), 2u);
  const auto& sine = dynamic_cast<const Tarn_source_sin&>(*model.components[0]);
  EXPECT_EQ(sine.name(), "sin");
  EXPECT_EQ(sine.rect(), (Rect{40, 30, 140, 150}));
  // The port sits on the right edge, x = 140, at half the block's height: (30 + 150) / 2 = 90.
  EXPECT_EQ(sine.outputs()[0].position, (Point{140, 90}));
  const auto& filer = dynamic_cast<const Tarn_output_filer&>(*model.components[1]);
  EXPECT_EQ(filer.file_name, "result.txt");
  ASSERT_EQ(model.connections.size(), 1u);
  const ConnLine& line = model.connections[0];
  EXPECT_EQ(std::tie(line.outport, line.inport), std::make_tuple("sin.y", "filer.x"));
  // The line runs from x = 145 to x = 300, and 222 is the middle, 222.5, cut to an integer. A
  // break2y of -1 marks a line that has only its first break; a route of five segments has another
  // value there.
  EXPECT_EQ(std::tie(line.break1x, line.break2y, line.break3x), std::make_tuple(222, -1, 0));
  // The line starts 5 to the right of the output port at (140, 90).
  EXPECT_EQ(line.start_point, (Point{145, 90}));
  EXPECT_TRUE(frontend.messages.empty());
}

// Saves a model filled with awkward values, loads it, and saves it again. Equal files show that
// nothing written is lost in reading. They cannot show that a value was never written, so the
// fields are compared with the first model as well.
TEST(ModelFile, RoundTripKeepsEverythingTheFileHolds) {
  RecordingFrontend frontend;
  SimModel model;
  const std::string odd_name = "正弦 \"A\" & <B> 'c'";
  // Quotes, an ampersand and angle brackets need escaping in an attribute, and the name is also
  // used in a connection's "block.port" text, so both places have to escape it alike.
  auto& sine = AddBlock<Tarn_source_sin>(model, frontend, kTypeSine, odd_name, {}, {"y"});
  // The reals in this model are chosen to expose rounding in the text form: -1.0 / 3 and 0.1 + 0.2
  // need all their digits to come back as the same double, and 5e-324 is the smallest positive
  // double.
  sine.A = 2.5, sine.B = 1e-7, sine.C = -1.0 / 3;
  // "]]>" may not stand literally in XML text, so the writer has to escape its ">" or the saved
  // file would not be well formed.
  sine.comment = "第一行\n第二行 & <tag> \"q\" ]]>";
  auto& cosine = AddBlock<Tarn_source_cos>(model, frontend, kTypeCosine, "cos", {}, {"y"});
  cosine.C = 0.1 + 0.2;
  AddBlock<Tarn_source_const>(model, frontend, kTypeConstant, "k", {}, {"y"}).value = -0.0;
  auto& step = AddBlock<Tarn_source_step>(model, frontend, kTypeStep, "step", {}, {"y"});
  step.T = 1.5, step.A = -2, step.B = 1e300;
  AddBlock(model, frontend, kTypeClock, "clock", {}, {"t"});
  AddBlock(model, frontend, kTypeSum, "sum", {{"a"}, {"-b", 1.0 / 3}}, {"y"});
  AddBlock(model, frontend, kTypeProduct, "prod", {{"a", 2}}, {"y"});
  AddBlock(model, frontend, kTypeReciprocal, "inv", {{"x", 1}}, {"y"});
  auto& filer = AddBlock<Tarn_output_filer>(model, frontend, kTypeFileOutput, "file", {{"v"}}, {});
  filer.file_name = "结果 & <out>.txt";
  filer.with_title = 0;
  AddBlock(model, frontend, kTypeMonitor, "mon", {{"a"}, {"b"}}, {});
  // Type 7 is given as a bare number rather than a kType constant; the block is added as the
  // eleventh component, which makes its index 10 in the checks below.
  auto& user = AddBlock(model, frontend, 7, "user", {{"in", 5e-324}}, {"o1", "o2"});
  user.dll_path = "tarn_blocks.so";
  user.function_name = "tarn_gain";
  // Changes the input's type to kVariableOther, so that a type other than double takes part in the
  // round trip too.
  user.ModifyInput(&model, frontend, 0, "in", kVariableOther, 5e-324);
  user.MoveBy(&model, -30, 500);
  Connect(model, odd_name + ".y", "sum.a");
  Connect(model, "user.o2", "user.in");  // runs leftwards: five segments
  // A break moved by hand. Were the loader to lay the line out afresh instead of using the stored
  // value, 77 would be lost.
  model.connections[0].break1x = 77;

  TempDir dir;
  // A negative start time and a step written with an exponent, none of them a default, so falling
  // back to defaults cannot pass.
  const SimSettings settings{-1.5, 2e-3, 1e-4};
  const std::string first = dir.File("first.msm"), second = dir.File("second.msm");
  ASSERT_EQ(SaveModelFile(model, settings, first), 1);
  SimModel loaded;
  SimSettings loaded_settings;
  ASSERT_EQ(LoadModelFile(frontend, first, loaded, loaded_settings), 1);
  ASSERT_EQ(SaveModelFile(loaded, loaded_settings, second), 1);
  // The second save is compared with the first one and not with the model, so the element order
  // and the attribute text have to be stable as well.
  EXPECT_EQ(WithoutCreateTime(ReadFile(second)), WithoutCreateTime(ReadFile(first)));

  EXPECT_EQ(loaded_settings, settings);
  // Stops the test on a lost block, since the loop indexes both vectors with the same `i`.
  ASSERT_EQ(loaded.components.size(), model.components.size());
  for (std::size_t i = 0; i < model.components.size(); ++i) {
    const auto& a = *model.components[i];
    const auto& b = *loaded.components[i];
    EXPECT_EQ(std::tie(a.name(), a.type, a.rect(), a.dll_path, a.function_name, a.comment),
              std::tie(b.name(), b.type, b.rect(), b.dll_path, b.function_name, b.comment));
    // `a` and `b` are references to a polymorphic base, so typeid gives the class each object was
    // created as. The type code alone would not show that the reader made the wrong class.
    EXPECT_EQ(typeid(a), typeid(b));
  }
  EXPECT_EQ(loaded.components[10]->inputs()[0].type, kVariableOther);
  EXPECT_EQ(loaded.components[10]->inputs()[0].default_value, 5e-324);
  EXPECT_EQ(dynamic_cast<Tarn_source_sin&>(*loaded.components[0]).C, -1.0 / 3);
  EXPECT_EQ(dynamic_cast<Tarn_output_filer&>(*loaded.components[8]).file_name, filer.file_name);
  EXPECT_EQ(dynamic_cast<Tarn_output_filer&>(*loaded.components[8]).with_title, 0);
  // -0.0 == 0.0 is true, so only the sign bit tells whether the minus survived.
  EXPECT_TRUE(std::signbit(dynamic_cast<Tarn_source_const&>(*loaded.components[2]).value));
  ASSERT_EQ(loaded.connections.size(), 2u);
  EXPECT_EQ(loaded.connections[0].outport, odd_name + ".y");
  EXPECT_EQ(loaded.connections[0].break1x, 77);
  // The leftward line has five segments and so a real second break, where a line of three segments
  // stores -1.
  EXPECT_NE(loaded.connections[1].break2y, -1);
  EXPECT_TRUE(frontend.messages.empty());
}

// Files that differ from what the writer produces but still load. Each case loads into an empty
// model, expects a return of 1 and compares the messages, since a load can succeed and still
// report something.
TEST(ModelReader, AcceptsWhatTheFormatAllows) {
  const std::string f = Fixture();
  struct Case {
    const char* label;
    std::string text;
    std::function<void(const SimModel&, const SimSettings&)> check;
    Strings messages;
  };
  const Case cases[] = {
      {"no components",
       Cut(f, "<components>", "</components>"),
       [](const SimModel& m, const SimSettings&) {
         EXPECT_TRUE(m.components.empty());
         EXPECT_EQ(m.connections.size(), 1u);  // naming missing blocks, loaded as stored
       },
       {}},
      {"no lines",
       Cut(f, "<connLines>", "</connLines>"),
       [](const SimModel& m, const SimSettings&) { EXPECT_TRUE(m.connections.empty()); },
       {}},
      {"unknown type",
       Replace(f, "type=\"101\"", "type=\"999\""),
       [](const SimModel& m, const SimSettings&) {
         // A code with no class of its own is not an error: the block becomes a Tarn_user_block
         // and keeps its number, here 999, so that a later save can write it back.
         const TarnComponent& block = *m.components[0];
         EXPECT_EQ(block.type, 999);
         EXPECT_EQ(typeid(block), typeid(Tarn_user_block));
       },
       {}},
      {"sine with an input",
       Replace(f, "<inputs />",
               "<inputs><input name=\"u\" type=\"double\" default_value=\"0\"><position x=\"0\" "
               "y=\"0\" /></input></inputs>"),
       [](const SimModel& m, const SimSettings&) {
         // A sine allows no inputs. The extra one is dropped with a message while the rest of the
         // file loads, so this is the one case here with a non-empty message list.
         EXPECT_TRUE(m.components[0]->inputs().empty());
       },
       {"添加失败。本模块最多允许0个输入接口"}},
      {"same name twice",
       Replace(f, "name=\"filer\"", "name=\"sin\""),
       [](const SimModel& m, const SimSettings&) {
         // Names have to be unique within a model, so the second "sin" becomes "sin0". The
         // connection is not adjusted: it keeps the text "filer.x", although no block has that
         // name now.
         EXPECT_EQ(m.components[1]->name(), "sin0");
         EXPECT_EQ(m.connections[0].inport, "filer.x");
       },
       {}},
      {"type in other case",
       Replace(f, "name=\"y\" type=\"double\"", "name=\"y\" type=\"Double\""),
       [](const SimModel& m, const SimSettings&) {
         // Type names are compared with their case, so "Double" is not "double" and falls to
         // kVariableOther instead of failing the load.
         EXPECT_EQ(m.components[0]->outputs()[0].type, kVariableOther);
       },
       {}},
      {"other number forms",
       Replace(Replace(Replace(f, "with_title=\"true\" with_time=\"true\"",
                               "with_title=\"0\" with_time=\"TRUE\""),
                       "step_time=\"0.01\"", "step_time=\" 1E-2 \""),
               "A=\"1\"", "A=\"-2.5e+1\""),
       [](const SimModel& m, const SimSettings& s) {
         // Spaces around a real and a capital E are accepted: " 1E-2 " reads as 0.01.
         EXPECT_EQ(s.step_time, 0.01);
         EXPECT_EQ(dynamic_cast<const Tarn_source_sin&>(*m.components[0]).A, -25);
         const auto& filer = dynamic_cast<const Tarn_output_filer&>(*m.components[1]);
         // Logical values may be digits or words in either case: "0" gives 0 and "TRUE" gives 1.
         EXPECT_EQ(filer.with_title, 0);
         EXPECT_EQ(filer.with_time, 1);
       },
       {}},
      {"points missing",
       Cut(Cut(f, "<start_point", "/>"), "<end_point", "/>"),
       [](const SimModel& m, const SimSettings&) {
         // Without the two elements the points come out as the fixture stores them: 5 right of the
         // output at x = 140, and on the left edge of the filer at x = 300.
         EXPECT_EQ(m.connections[0].start_point, (Point{145, 90}));
         EXPECT_EQ(m.connections[0].end_point, (Point{300, 90}));
       },
       {}},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    SimModel model;
    SimSettings settings;
    EXPECT_EQ(LoadModelText(frontend, c.text, model, settings), 1) << c.label;
    EXPECT_EQ(frontend.messages, c.messages) << c.label;
    c.check(model, settings);
  }
}

// Each case removes or spoils one thing in the fixture. The reasons count components, ports and
// lines from 1 and add the block's name in brackets; when the name attribute itself is missing,
// the number stands alone.
TEST(ModelReader, RefusesIncompleteFilesAndKeepsTheModel) {
  const std::string f = Fixture();
  struct Case {
    std::string text;
    std::string reason;
  };
  // Two kinds of fault are told apart: an element or attribute that is absent, and an attribute
  // whose text cannot be read as its type, in which case the text found is quoted at the end.
  const Case cases[] = {
      {Cut(f, "<sim_parameters", "/>"), "缺少元素 sim_parameters"},
      {Replace(f, "step_time=\"0.01\"", "step_time=\"fast\""),
       "元素 sim_parameters 的属性 step_time 不是实数：“fast”"},
      {Replace(f, "left=\"40\" ", ""), "第 1 个组件（sin）：元素 rect 缺少属性 left"},
      {Replace(f, "type=\"101\"", "type=\"sine\""),
       "第 1 个组件（sin）：元素 component 的属性 type 不是整数：“sine”"},
      {Replace(f, "with_time=\"true\"", "with_time=\"maybe\""),
       "第 2 个组件（filer）：元素 special 的属性 with_time 不是逻辑值：“maybe”"},
      {Cut(f, "<special A", "/>"), "第 1 个组件（sin）：缺少元素 special"},
      {Replace(f, "<comment />\n      <rect left=\"300\"", "<rect left=\"300\""),
       "第 2 个组件（filer）：缺少元素 comment"},
      {Replace(f, "default_value=\"0\"", ""),
       "第 2 个组件（filer）的第 1 个输入：元素 input 缺少属性 default_value"},
      {Cut(f, "<position x=\"140\"", "/>"), "第 1 个组件（sin）的第 1 个输出：缺少元素 position"},
      {Replace(f, " name=\"filer\"", ""), "第 2 个组件：元素 component 缺少属性 name"},
      {Replace(f, "break2y=\"-1\" ", ""), "第 1 条连接线：元素 connLine 缺少属性 break2y"},
      {Replace(f, "<end_point x=\"300\"", "<end_point x=\"3x\""),
       "第 1 条连接线：元素 end_point 的属性 x 不是整数：“3x”"},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    SimModel model;
    // The model already holds a block, and the settings below are not defaults. A reader that
    // filled them as it went and gave up halfway would leave traces here, above all in the cases
    // that fail at the second component or the line.
    AddBlock(model, frontend, kTypeClock, "keep", {}, {"t"});
    SimSettings settings{1, 2, 3};
    EXPECT_EQ(LoadModelText(frontend, c.text, model, settings), 0) << c.reason;
    // Exactly one message: a fixed first line, then the reason. A refusal that went on to report
    // follow-up faults would fail here.
    EXPECT_EQ(frontend.messages, Strings{"加载模型文件失败\n" + c.reason});
    ASSERT_EQ(model.components.size(), 1u);
    EXPECT_EQ(model.components[0]->name(), "keep");
    EXPECT_EQ(settings, (SimSettings{1, 2, 3}));
  }
}

TEST(ModelReader, ReportsUnreadableFiles) {
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  EXPECT_EQ(LoadModelFile(frontend, "/nonexistent/model.msm", model, settings), 0);
  // The inner element is never closed, so the text fails in XML parsing, before any model element
  // is looked at.
  EXPECT_EQ(LoadModelText(frontend, "<root><sim_parameters></root>", model, settings), 0);
  ASSERT_EQ(frontend.messages.size(), 2u);
  EXPECT_EQ(frontend.messages[0], "加载模型文件失败\n无法打开文件：/nonexistent/model.msm");
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(frontend.messages[1].rfind("加载模型文件失败\n", 0), 0u);
  // The line number is pinned, but the column and the wording of the parse error are left open.
  EXPECT_NE(frontend.messages[1].find("第 1 行，第 "), std::string::npos) << frontend.messages[1];
}

// Cuts the text at each byte, also in the middle of tags and attribute values. Either result is
// allowed, because some prefixes are whole documents: the one that lacks just the final newline,
// for example. A refusal must still give one message and leave the model empty.
TEST(ModelReader, EveryTruncatedPrefixIsLoadedOrRefusedCleanly) {
  // A second text with the optional solver attributes, so that cuts fall inside them as well.
  const std::string with_solver = Replace(
      Fixture(), "step_time=\"0.01\"",
      "step_time=\"0.01\" solver=\"dopri45\" rtol=\"0.001\" atol=\"1e-08\" max_step=\"0.5\"");
  for (const std::string& f : {Fixture(), with_solver}) {
    for (std::size_t n = 0; n < f.size(); ++n) {
      RecordingFrontend frontend;
      SimModel model;
      SimSettings settings;
      // The view ends at `n`, but the bytes after it are the rest of the text and not a zero, so
      // the reader has to respect the length it is given.
      if (LoadModelText(frontend, std::string_view(f).substr(0, n), model, settings) == 0) {
        // ASSERT, because the next line reads messages[0].
        ASSERT_EQ(frontend.messages.size(), 1u) << n;
        EXPECT_EQ(frontend.messages[0].rfind("加载模型文件失败\n", 0), 0u) << n;
        EXPECT_TRUE(model.components.empty());
      }
    }
  }
}

// `text` (UTF-8) in `encoding`, as a file in that encoding holds it.
std::string Recode(const std::string& text, const char* encoding) {
  // iconv_open takes the target encoding first and the source second, and reports failure as
  // (iconv_t)-1 rather than as null.
  const iconv_t converter = iconv_open(encoding, "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << encoding;
  // UTF-8 text has at most as many characters as bytes, so four bytes for each input byte leave
  // room for the encodings used here. The unused tail is cut off below.
  std::string out(text.size() * 4 + 8, '\0');
  // iconv's interface wants a non-const pointer to the input, though it only reads the characters.
  // It advances `in` and `to` as it works and lowers the two counts.
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* to = out.data();
  std::size_t out_left = out.size();
  EXPECT_NE(iconv(converter, &in, &in_left, &to, &out_left), static_cast<std::size_t>(-1));
  iconv_close(converter);
  // out_left is the room iconv did not use, so the difference is the number of bytes written.
  // Without this the zeros from the constructor would remain at the end of the file text.
  out.resize(out.size() - out_left);
  return out;
}

// Refuses `text` with `reason`, keeping the model and the settings as they were.
void ExpectRefused(const std::string& label, const std::string& text, const std::string& reason) {
  RecordingFrontend frontend;
  SimModel model;
  AddBlock(model, frontend, kTypeClock, "keep", {}, {"t"});
  SimSettings settings{1, 2, 3};
  EXPECT_EQ(LoadModelText(frontend, text, model, settings), 0) << label;
  EXPECT_EQ(frontend.messages, Strings{"加载模型文件失败\n" + reason}) << label;
  EXPECT_EQ(model.components.size(), 1u) << label;
  EXPECT_EQ(settings, (SimSettings{1, 2, 3})) << label;
}

// Each text breaks one rule of XML or of its encoding, and the expected reason includes the
// position, so the cases also pin how lines and columns are counted.
TEST(ModelReader, RefusesFilesThatAreNotWellFormed) {
  const std::string p = R"(<sim_parameters start_time="0" end_time="1" step_time="0.1"/>)";
  // A small document on a single line, so that the columns expected below can be counted by hand.
  // Components and lines may be absent from a file, so settings alone are enough here.
  const std::string model = "<root>" + p + "</root>";
  const std::string gbk = R"(<?xml version="1.0" encoding="GBK"?>)";
  const std::string invalid = "格式不正确（无效的记号）：";
  const std::string doctype = "不接受带外部 DTD 或内部子集的文档类型声明（DOCTYPE）";
  const std::string entities =
      "<!DOCTYPE root [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>\n";
  // The column is where the encoding's name begins. `<?xml version="1.0" encoding="` is 30
  // characters long, which gives the 31 passed by the cases.
  const auto not_ascii = [](const std::string& name, int column) {
    return "不支持的编码：“" + name +
           "”：只接受标记字符（<、>、& 等）即 ASCII 字符的编码（第 1 行，第 " +
           std::to_string(column) + " 列）";
  };
  std::string hidden =
      R"(<component name="hidden" type="0" dll_path="/tmp/evil.so" function_name="f">)"
      R"(<comment/><rect left="0" right="1" top="0" bottom="1"/><inputs/><outputs/></component>)";
  // Swaps each angle bracket for its UTF-7 form. The replacement holds no bracket itself, so
  // searching again from the same `at` moves on to the next one and the loop ends.
  for (std::size_t at = hidden.find_first_of("<>"); at != std::string::npos;
       at = hidden.find_first_of("<>", at)) {
    hidden.replace(at, 1, hidden[at] == '<' ? "+ADw-" : "+AD4-");
  }
  // The first "?>" in the fixture closes the XML declaration, so the encoding lands there, and the
  // block goes in as the first component.
  const std::string hidden_in_utf7 = Replace(Replace(Fixture(), "?>", " encoding=\"UTF-7\"?>"),
                                             "<components>", "<components>" + hidden);
  // Columns start at 1 and count characters, not bytes. In the duplicate case `<root>` takes 6,
  // `<sim_parameters ` 16 and the first attribute with its space 15, so the second start_time
  // begins at column 38. In the invalid byte case `<root CreateTime="` takes 18 and the Chinese
  // character is column 19, so 0xFF is at column 20 although three bytes stand for that character.
  // A byte order mark is not counted: the GBK name after one is still at column 31.
  const struct {
    const char* label;
    std::string text;
    std::string reason;
  } cases[] = {
      {"duplicate attribute",
       R"(<root><sim_parameters start_time="0" start_time="5" end_time="1" step_time="0.1"/></root>)",
       "属性重复：属性 start_time 出现了两次（第 1 行，第 38 列）"},
      {"file twice", Fixture() + Fixture(),
       "根元素之后有多余的内容：根元素之后不能再有元素或文本（第 37 行，第 1 列）"},
      {"text after the root", model + "\nx",
       "根元素之后有多余的内容：根元素之后不能再有元素或文本（第 2 行，第 1 列）"},
      {"bare ampersand", "<root>R&D" + p + "</root>",
       invalid + "“&” 之后不是实体引用（“&” 本身要写作 &amp;）（第 1 行，第 8 列）"},
      {"undeclared entity", "<root>&nbsp;" + p + "</root>",
       "未定义的实体：“&nbsp;”（第 1 行，第 7 列）"},
      {"undeclared entity in an attribute", R"(<root CreateTime="&today;">)" + p + "</root>",
       "未定义的实体：“&today;”（第 1 行，第 19 列）"},
      {"< in an attribute", R"(<root CreateTime="a<b">)" + p + "</root>",
       invalid + "此处不能有 “<”（属性值和文本中要写作 &lt;）（第 1 行，第 20 列）"},
      {"control character", "<root>\n\x01" + p + "</root>",
       invalid + "不允许的字符 U+0001（第 2 行，第 1 列）"},
      {"reference to a control character", "<root>&#1;" + p + "</root>",
       "引用了无效的字符（第 1 行，第 7 列）"},
      {"invalid UTF-8 byte", "<root CreateTime=\"正\xFF\">" + p + "</root>",
       invalid + "无效的 UTF-8 字节 0xFF（第 1 行，第 20 列）"},
      {"UTF-8 sequence cut short", "<root CreateTime=\"\xE6\xAD\">" + p + "</root>",
       invalid + "无效的 UTF-8 字节 0xE6（第 1 行，第 19 列）"},
      {"UTF-8 of a surrogate", "<root CreateTime=\"\xED\xA0\x80\">" + p + "</root>",
       invalid + "无效的 UTF-8 字节 0xED（第 1 行，第 19 列）"},
      {"declaration after blank lines", "\n\n<?xml version=\"1.0\"?>" + model,
       "XML 声明或处理指令的位置不对："
       "XML 声明只能写在文件的最开头（第 3 行，第 1 列）"},
      {"-- in a comment", "<root><!-- a -- b -->" + p + "</root>",
       invalid + "注释中不能有 “--”（第 1 行，第 14 列）"},
      {"entity declaration", entities + "<root CreateTime=\"&b;&b;&b;&b;\">" + p + "</root>",
       doctype + "（第 1 行，第 1 列）"},
      {"external DTD", "\n<!DOCTYPE root SYSTEM \"model.dtd\">" + model,
       doctype + "（第 2 行，第 1 列）"},
      {"unknown encoding", R"(<?xml version="1.0" encoding="KLINGON"?>)" + model,
       "不支持的编码：“KLINGON”（第 1 行，第 31 列）"},
      {"byte that is no GBK", gbk + "\n<root CreateTime=\"\xD5\xFD\x81<\">" + p + "</root>",
       "文件内容不是有效的 GBK 编码：字节 0x81（第 2 行，第 20 列）"},
      {"GBK cut short", gbk + model + "\xD5",
       "文件内容不是有效的 GBK 编码：末尾的字符不完整（第 1 行，第 111 列）"},
      {"GBK after a UTF-8 byte order mark", "\xEF\xBB\xBF" + gbk + model,
       "声明的编码 “GBK” 与文件开头的 UTF-8 字节顺序标记不符（第 1 行，第 31 列）"},
      {"UTF-16 declared in single bytes", R"(<?xml version="1.0" encoding="UTF-16"?>)" + model,
       "声明的编码 “UTF-16” 与文件开头的字节不符（第 1 行，第 31 列）"},
      {"GBK declared in UTF-16", Recode("\xEF\xBB\xBF" + gbk + model, "UTF-16LE"),
       "声明的编码 “GBK” 与文件的编码 UTF-16LE 不符（第 1 行，第 31 列）"},
      // Read as UTF-8, not as the UTF-16 its zero bytes suggest.
      {"UTF-16 without byte order mark or declaration", Recode(model, "UTF-16LE"),
       invalid + "不允许的字符 U+0000（第 1 行，第 2 列）"},
      // Markup that is not ASCII hides from grep and other tools: here a block of type 0.
      {"UTF-7 hiding a block", hidden_in_utf7, not_ascii("UTF-7", 31)},
      {"EBCDIC declared in ASCII", R"(<?xml version="1.0" encoding="IBM037"?>)" + model,
       not_ascii("IBM037", 31)},
      {"EBCDIC throughout", Recode(R"(<?xml version="1.0" encoding="CP037"?>)" + model, "IBM037"),
       not_ascii("CP037", 31)},
  };
  for (const auto& c : cases) ExpectRefused(c.label, c.text, c.reason);
}

// The fixture with `attributes` after step_time in its sim_parameters element.
std::string WithSolverAttributes(const std::string& attributes) {
  // With empty `attributes` this leaves two spaces before the end of the element. A reader does
  // not mind, but the text then differs from what the writer produces.
  return Replace(Fixture(), "step_time=\"0.01\"", "step_time=\"0.01\" " + attributes);
}

// The solver's attributes are read when present, each setting its flag, and saved after
// step_time in one order, reals as step_time is written; without them nothing is written.
// The fixture's line runs straight from (145, 90) to (300, 90).
std::string WithWaypoints(const std::string& points) {
  // Puts the attribute directly after outport, where the writer puts it too, so a loaded text can
  // be compared with its saved form. The points go in unescaped and unchecked, which lets the
  // refusal cases pass malformed lists.
  return Replace(Fixture(), "outport=\"sin.y\"", "outport=\"sin.y\" waypoints=\"" + points + "\"");
}

TEST(ModelFile, ShapedLinesKeepTheBreaksAndWriteBendsOnlyBeyondFiveSegments) {
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelText(frontend, Fixture(), model, settings), 1);
  const std::string plain = SavedText(model, settings);
  EXPECT_EQ(plain, WithoutCreateTime(Fixture()));
  // Five segments, an end segment dragged: still the three breaks, no new attribute.
  ConnLine& line = model.connections[0];
  // Segment 1 is dragged to a height of 40. The straight line had its one break at 222; afterwards
  // 40 is in break2y, 222 has moved to break3x, and break1x is 165, 20 to the right of the start.
  line.hit_segment = 1;
  ASSERT_TRUE(line.DragHitSegment(0, 40));
  // A route's points include both ends, so six points make five segments, the most that three
  // breaks can describe.
  EXPECT_EQ(line.RoutePoints().size(), 6u);
  const std::string five = SavedText(model, settings);
  EXPECT_EQ(five.find("waypoints"), std::string::npos);
  EXPECT_NE(five.find("break1x=\"165\" break2y=\"40\" break3x=\"222\""), std::string::npos);

  // Seven segments: the bends, after the attributes a reader of the breaks knows, which hold
  // the default route.
  const std::string bends = "160,90 160,40 200,40 200,200 250,200 250,90";
  // Six bends plus the two ends give eight points and so seven segments. The fixture's break
  // values stay beside them, and the comparison of the saved text below requires them to be
  // written back unchanged.
  const std::string text = WithWaypoints(bends);
  SimModel loaded;
  ASSERT_EQ(LoadModelText(frontend, text, loaded, settings), 1);
  EXPECT_EQ(loaded.connections[0].RoutePoints(), (std::vector<Point>{{145, 90},
                                                                     {160, 90},
                                                                     {160, 40},
                                                                     {200, 40},
                                                                     {200, 200},
                                                                     {250, 200},
                                                                     {250, 90},
                                                                     {300, 90}}));
  EXPECT_EQ(SavedText(loaded, settings), WithoutCreateTime(text));
  EXPECT_TRUE(frontend.messages.empty());
}

// A valid list starts at the start's height, ends at the end's height and turns by a right angle
// at each point, which makes the number of bends even. The texts are variations of "160,90 160,40
// 200,40 200,90", which keeps to this.
TEST(ModelReader, RefusesWaypointsThatMakeNoRoute) {
  const char* const texts[] = {
      "",
      "160,90 160,40 200,40",                     // odd: the last segment would be vertical
      "160,90 160,40 200,41 200,90",              // not horizontal
      "160,90 161,40 200,40 200,90",              // not vertical
      "160,80 160,40 200,40 200,90",              // off the start's height
      "160,90 160,40 200,40 200,91",              // off the end's height
      "160,90  160,40 200,40 200,90",             // two spaces
      "160;90 160,40 200,40 200,90",              // no comma
      "160,90 160,40 200,40 200,90 ",             // a space at the end
      "160,+90 160,40 200,40 200,90",             // a sign the writer never writes
      "160,90 160,40 200,40 200,90 x,y",          // not numbers
      "160,90 160,10000001 200,10000001 200,90",  // beyond the coordinate range
  };
  // An empty attribute is refused like any other bad list; a line without bends has to leave the
  // attribute out.
  for (const char* points : texts) {
    RecordingFrontend frontend;
    SimModel model;
    SimSettings settings;
    EXPECT_EQ(LoadModelText(frontend, WithWaypoints(points), model, settings), 0) << points;
    EXPECT_EQ(frontend.messages,
              Strings{std::string("加载模型文件失败\n第 1 条连接线：元素 connLine 的属性 waypoints "
                                  "不是由起点到终点横竖相间的折点列表（“x,y x,y …”）：“") +
                      points + "”"});
  }
}

TEST(ModelFile, SolverAttributesLoadAndSaveWhenPresent) {
  // Builds the expected settings on the fixture's three times. A value whose flag is false must be
  // the default the reader leaves in place: list, 1e-6, 1e-9 and an infinite maximum step.
  const auto with = [](Solver solver, double rtol, double atol, double max_step, bool has_solver,
                       bool has_rtol, bool has_atol, bool has_max_step) {
    SimSettings s{0, 3, 0.01};
    s.solver = solver, s.rtol = rtol, s.atol = atol, s.max_step = max_step;
    s.has_solver = has_solver, s.has_rtol = has_rtol, s.has_atol = has_atol;
    s.has_max_step = has_max_step;
    return s;
  };
  const double none = std::numeric_limits<double>::infinity();
  // Where `saved` is given, the text read is valid but not in the writer's form: attributes in
  // another order, spaces, a capital E, or a plus sign without a leading zero. " 1E-3 " is saved
  // as "0.001" and "+.25" as "0.25".
  const struct {
    const char* attributes;
    SimSettings settings;
    const char* saved;  // the attributes as saved; nullptr: as read
  } cases[] = {
      {"solver=\"rk4\"", with(Solver::kRk4, 1e-6, 1e-9, none, true, false, false, false), nullptr},
      {"solver=\"list\"", with(Solver::kList, 1e-6, 1e-9, none, true, false, false, false),
       nullptr},
      {"solver=\"dopri45\" rtol=\"0.001\" atol=\"1e-12\" max_step=\"0.5\"",
       with(Solver::kDopri45, 1e-3, 1e-12, 0.5, true, true, true, true), nullptr},
      {"solver=\"bdf\" atol=\"1e-06\"",
       with(Solver::kBdf, 1e-6, 1e-6, none, true, false, true, false), nullptr},
      {"rtol=\"1e-04\"", with(Solver::kList, 1e-4, 1e-9, none, false, true, false, false), nullptr},
      {"max_step=\"2\" solver=\"euler\"",
       with(Solver::kEuler, 1e-6, 1e-9, 2, true, false, false, true),
       "solver=\"euler\" max_step=\"2\""},
      {"rtol=\" 1E-3 \" max_step=\"+.25\"",
       with(Solver::kList, 1e-3, 1e-9, 0.25, false, true, false, true),
       "rtol=\"0.001\" max_step=\"0.25\""},
      {"", SimSettings{0, 3, 0.01}, nullptr},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    SimModel model;
    SimSettings settings;
    ASSERT_EQ(LoadModelText(frontend, WithSolverAttributes(c.attributes), model, settings), 1)
        << c.attributes << ::testing::PrintToString(frontend.messages);
    EXPECT_EQ(settings, c.settings) << c.attributes;
    const std::string saved = c.saved != nullptr ? c.saved : c.attributes;
    // The empty case is compared with the plain fixture, because WithSolverAttributes("") would
    // leave a second space that the writer does not produce.
    EXPECT_EQ(WithoutCreateTime(ModelFileText(model, settings)),
              WithoutCreateTime(saved.empty() ? Fixture() : WithSolverAttributes(saved)))
        << c.attributes;
  }
  // Set by a script or a dialog rather than read: written all the same, and only those set.
  SimSettings set{0, 3, 0.01};
  set.rtol = 1.0 / 3;
  set.has_rtol = true;
  set.atol = 5e-324;  // not flagged: left out
  // The searched text runs from one line break to the next, so it pins the whole element. An atol
  // written despite its unset flag would stand before " />" and break the match.
  EXPECT_NE(ModelFileText(SimModel{}, set)
                .find("\n  <sim_parameters start_time=\"0\" end_time=\"3\" step_time=\"0.01\" "
                      "rtol=\"0.3333333333333333\" />\n"),
            std::string::npos);
}

// The message repeats text that cannot be read as it stands in the file, but shows a number out of
// range in the writer's form, so "-1e-9" appears as -1e-09.
TEST(ModelReader, RefusesSolverAttributesOutOfTheirRange) {
  const std::string element = "元素 sim_parameters 的属性 ";
  const std::string names = "（list、euler、rk4、dopri45、bdf）";
  // Solver names are compared with their case, so "RK4" is refused although "rk4" is known.
  // "1e999" is too large for a double and is treated as infinity, with the same message as "inf".
  // "-0" is a valid real but not positive.
  const struct {
    const char* attributes;
    std::string reason;
  } cases[] = {
      {"solver=\"ode45\"", element + "solver 不是已知的求解器" + names + "：“ode45”"},
      {"solver=\"RK4\"", element + "solver 不是已知的求解器" + names + "：“RK4”"},
      {"solver=\"\"", element + "solver 不是已知的求解器" + names + "：“”"},
      {"rtol=\"tight\"", element + "rtol 不是实数：“tight”"},
      {"rtol=\"0\"", element + "rtol：相对误差限必须是正的有限数，0不可用"},
      {"atol=\"-1e-9\"", element + "atol：绝对误差限必须是正的有限数，-1e-09不可用"},
      {"max_step=\"inf\"", element + "max_step：最大步长必须是正的有限数，inf不可用"},
      {"max_step=\"1e999\"", element + "max_step：最大步长必须是正的有限数，inf不可用"},
      {"rtol=\"1e-3\" atol=\"nan\"", element + "atol：绝对误差限必须是正的有限数，nan不可用"},
      {"max_step=\"-0\"", element + "max_step：最大步长必须是正的有限数，-0不可用"},
  };
  for (const auto& c : cases)
    ExpectRefused(c.attributes, WithSolverAttributes(c.attributes), c.reason);
}

TEST(ModelReader, ReadsTheEncodingTheFileDeclares) {
  // The block's name and the outport that refers to it change together; renaming only the block
  // would leave the line pointing at a block that does not exist.
  const auto named = [](const std::string& name) {
    return Replace(Replace(Fixture(), "name=\"sin\"", "name=\"" + name + "\""), "outport=\"sin.y\"",
                   "outport=\"" + name + ".y\"");
  };
  const std::string f = named("正弦 café");
  // ISO-8859-1 has no Chinese characters, so that case needs a name Recode can convert to it.
  const std::string latin = named("café");
  const std::string chinese = named("正弦");
  const auto declared = [&](const char* encoding) {
    return Replace(f, "?>", " encoding=\"" + std::string(encoding) + "\"?>");
  };
  // The three bytes EF BB BF are U+FEFF in UTF-8. Recoded with the text they become the UTF-16
  // byte order mark, FF FE or FE FF, which iconv does not add by itself for UTF-16LE and UTF-16BE.
  // Those two texts declare no encoding and are recognised by the mark; the one without a mark
  // needs its declaration. The last case shows that a DOCTYPE which only names the root is
  // accepted.
  const struct {
    const char* label;
    std::string text;
    std::string name;
  } cases[] = {
      {"UTF-8 byte order mark", "\xEF\xBB\xBF" + f, "正弦 café"},
      {"utf-8 in lower case", declared("utf-8"), "正弦 café"},
      {"UTF-16LE with a byte order mark", Recode("\xEF\xBB\xBF" + f, "UTF-16LE"), "正弦 café"},
      {"UTF-16BE with a byte order mark", Recode("\xEF\xBB\xBF" + f, "UTF-16BE"), "正弦 café"},
      {"UTF-16LE declared, no byte order mark", Recode(declared("UTF-16LE"), "UTF-16LE"),
       "正弦 café"},
      {"GB18030", Recode(declared("GB18030"), "GB18030"), "正弦 café"},
      {"GB2312", Recode(Replace(chinese, "?>", " encoding=\"GB2312\"?>"), "GB2312"), "正弦"},
      {"ISO-8859-1", Recode(Replace(latin, "?>", " encoding=\"ISO-8859-1\"?>"), "ISO-8859-1"),
       "café"},
      {"document type naming the root", Replace(f, "<root ", "<!DOCTYPE root>\n<root "),
       "正弦 café"},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    SimModel model;
    SimSettings settings;
    ASSERT_EQ(LoadModelText(frontend, c.text, model, settings), 1)
        << c.label << ": " << ::testing::PrintToString(frontend.messages);
    ASSERT_EQ(model.components.size(), 2u) << c.label;
    EXPECT_EQ(model.components[0]->name(), c.name) << c.label;
    // The line's text has to be decoded in the same way as the block's name, or the two would no
    // longer match.
    EXPECT_EQ(model.connections[0].outport, c.name + ".y") << c.label;
  }
}

// The encoding of the file that was read is not remembered: a save writes UTF-8, whatever the
// source was.
TEST(ModelFile, AGbkFileLoadsAndSavesAsUtf8) {
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelFile(frontend, TARN_FIXTURES "/gbk_names.msm", model, settings), 1);
  ASSERT_EQ(model.components.size(), 2u);
  EXPECT_EQ(model.components[0]->name(), "正弦源");
  EXPECT_EQ(model.components[0]->comment, "幅值 1，频率 1");
  EXPECT_EQ(model.components[1]->name(), "文件输出");
  EXPECT_EQ(dynamic_cast<const Tarn_output_filer&>(*model.components[1]).file_name, "结果.txt");
  EXPECT_EQ(model.connections[0].outport, "正弦源.y");

  TempDir dir;
  ASSERT_EQ(SaveModelFile(model, settings, dir.File("saved.msm")), 1);
  const std::string saved = ReadFile(dir.File("saved.msm"));
  // The declaration names no encoding, and XML then takes the text as UTF-8. If the old GBK
  // declaration were carried over, the saved bytes would contradict it.
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\"?>\n", 0), 0u);
  EXPECT_NE(saved.find("name=\"正弦源\""), std::string::npos);
  EXPECT_NE(saved.find("<comment>幅值 1，频率 1</comment>"), std::string::npos);
  // The same file as one made in UTF-8, which the reader takes only when it is valid UTF-8.
  EXPECT_EQ(WithoutCreateTime(saved), WithoutCreateTime(ModelFileText(model, settings)));
  SimModel again;
  ASSERT_EQ(LoadModelText(frontend, saved, again, settings), 1);
  EXPECT_EQ(again.components[1]->name(), "文件输出");
  EXPECT_TRUE(frontend.messages.empty());
}

// Blocks of the codes reserved for built-in kinds, as a later version writes them: one backed by
// a library, two of kinds this version does not know. The file is kept as it is (the unknown
// kinds' settings too), and a run names the first unknown block and its code.
TEST(ModelFile, BlocksOfReservedCodesLoadSaveAndNameTheirCodeInARun) {
  const std::string path = TARN_FIXTURES "/reserved_codes.msm";
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelFile(frontend, path, model, settings), 1);
  EXPECT_TRUE(frontend.messages.empty());
  // All three are held as Tarn_user_block, the one backed by a library as well as the two of
  // unknown kinds.
  for (const std::size_t b : {1, 2, 3}) {
    EXPECT_NE(dynamic_cast<const Tarn_user_block*>(model.components[b].get()), nullptr) << b;
  }
  // The unknown kinds' settings have no fields in this program, so equal text shows that they are
  // carried through unread.
  EXPECT_EQ(WithoutCreateTime(ModelFileText(model, settings)), WithoutCreateTime(ReadFile(path)));

  SimDatabase database;
  SimEngine engine(model, database);
  EXPECT_EQ(RunSimulation(engine, settings, RunContext{frontend, TARN_TEST_APP_DIR}),
            RunOutcome::InitFailed);
  // The messages go from the cause to the whole: the unknown code, the block that failed to
  // initialise, then the run. The second unknown block is not mentioned, since initialisation
  // stops at the first failure.
  EXPECT_EQ(frontend.messages,
            (Strings{"组件Later的类型12345是此版本不认识的内置组件类型，可能来自更新的版本，"
                     "请用更新的版本运行此模型",
                     "Later初始化失败", "仿真初始化失败"}));
}

// An unconnected reciprocal's default of 0 becomes 1 at a run's start, so a save after the run
// stores 1; any other default stays as it was and is saved so.
TEST(ModelFile, ASaveAfterARunStoresTheReciprocalsDefaultOfZeroAsOne) {
  RecordingFrontend frontend;
  SimModel model;
  AddBlock(model, frontend, kTypeReciprocal, "Zero", {{"u", 0.0}}, {"y"});
  AddBlock(model, frontend, kTypeReciprocal, "Four", {{"u", 4.0}}, {"y"});
  auto& monitor =
      AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"a"}, {"b"}}, {});
  Connect(model, "Zero.y", "M.a");
  Connect(model, "Four.y", "M.b");
  SimDatabase database;
  SimEngine engine(model, database);
  // Start and end are both 0, so the run produces a single sample, and each curve below has
  // exactly one value.
  ASSERT_EQ(RunSimulation(engine, {0, 0, 1}, RunContext{frontend, TARN_TEST_APP_DIR}),
            RunOutcome::Complete);
  // The stored default of 0 has become 1, so the output is 1 / 1 = 1. The other block gives 1 / 4
  // = 0.25 from its untouched default.
  EXPECT_EQ(monitor.Curve(0), std::vector<double>{1.0});
  EXPECT_EQ(monitor.Curve(1), std::vector<double>{0.25});

  SimModel saved;
  SimSettings settings;
  // The engine was given this same model and changed the input in place, which is why saving it
  // now writes 1.
  ASSERT_EQ(LoadModelText(frontend, ModelFileText(model, {}), saved, settings), 1);
  EXPECT_EQ(saved.components[0]->inputs()[0].default_value, 1.0);
  EXPECT_EQ(saved.components[1]->inputs()[0].default_value, 4.0);
  EXPECT_TRUE(frontend.messages.empty());
}

// A user library's block keeps its parameters as named texts in "param" children of its
// "special" element, in their order; without parameters the element stays empty.
TEST(ModelFile, UserBlockParametersLoadAndSaveInTheirOrder) {
  const std::string lag = ReadFile(TARN_EXAMPLES "/lag.msm");
  // The searched text reaches into the next component's name because an empty special element may
  // occur more than once. Only the one directly before "Curves" belongs to the block meant here.
  const std::string with =
      Replace(lag, "      <special />\n    </component>\n    <component name=\"Curves\"",
              "      <special>\n"
              "        <param name=\"tau\" value=\" 0.25\" />\n"
              "        <param name=\"label\" value=\"a &amp; &lt;b>\" />\n"
              "        <param name=\"empty\" value=\"\" />\n"
              "      </special>\n    </component>\n    <component name=\"Curves\"");
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelText(frontend, with, model, settings), 1)
      << ::testing::PrintToString(frontend.messages);
  // Values are kept as plain text: the leading space of " 0.25" stays, the entities are decoded,
  // and an empty value is allowed.
  EXPECT_EQ(model.components[1]->parameters,
            (std::vector<BlockParameter>{{"tau", " 0.25"}, {"label", "a & <b>"}, {"empty", ""}}));
  // Also fixes the escaping: "&" and "<" are written as entities, while ">" in an attribute stays
  // as it is.
  EXPECT_EQ(WithoutCreateTime(ModelFileText(model, settings)), WithoutCreateTime(with));
  // Without them the element is empty again, as in a file of an earlier version.
  model.components[1]->parameters.clear();
  EXPECT_EQ(WithoutCreateTime(ModelFileText(model, settings)), WithoutCreateTime(lag));
}

TEST(ModelReader, RefusesUserBlockParametersWithoutANameOrTwice) {
  const std::string lag = ReadFile(TARN_EXAMPLES "/lag.msm");
  // Uses the same anchor up to "Curves", so the parameters go to the block called Lag, the second
  // component.
  const auto with = [&](const std::string& params) {
    return Replace(lag, "      <special />\n    </component>\n    <component name=\"Curves\"",
                   "      <special>" + params +
                       "</special>\n    </component>\n    <component name=\"Curves\"");
  };
  // A missing attribute is reported with the parameter's own number, while an empty or repeated
  // name is reported for the block as a whole. A missing value is an error although an empty one
  // is not.
  const std::pair<std::string, std::string> cases[] = {
      {with("<param value=\"1\" />"), "第 2 个组件（Lag）的第 1 个参数：元素 param 缺少属性 name"},
      {with("<param name=\"k\" value=\"1\" /><param name=\"k\" />"),
       "第 2 个组件（Lag）的第 2 个参数：元素 param 缺少属性 value"},
      {with("<param name=\"k\" value=\"1\" /><param name=\"k\" value=\"2\" />"),
       "第 2 个组件（Lag）：参数名“k”重复"},
      {with("<param name=\"\" value=\"1\" />"), "第 2 个组件（Lag）：参数名不能为空"},
  };
  for (const auto& [text, reason] : cases) {
    RecordingFrontend frontend;
    SimModel model;
    SimSettings settings;
    EXPECT_EQ(LoadModelText(frontend, text, model, settings), 0) << reason;
    EXPECT_EQ(frontend.messages, Strings{"加载模型文件失败\n" + reason});
    EXPECT_TRUE(model.components.empty());
  }
}

// An XML parser turns a literal carriage return, alone or before a line feed, into a line feed,
// and turns tabs and line feeds in attributes into spaces. Those characters survive only when
// written as references such as &#13;.
TEST(ModelFile, CharactersAReaderWouldNormaliseSurviveSaving) {
  const std::string f =
      Replace(Replace(Fixture(), "<comment />", "<comment>a&#13;b&#13;&#10;c&#9;d</comment>"),
              "file_name=\"result.txt\"", "file_name=\"r&#9;e&#10;s&#13;.txt\"");
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelText(frontend, f, model, settings), 1);
  std::string saved = ModelFileText(model, settings);
  // Each round loads what the one before saved. A character lost or escaped twice on saving would
  // show up in the second round at the latest.
  for (int round = 0; round < 2; ++round) {
    SimModel loaded;
    ASSERT_EQ(LoadModelText(frontend, saved, loaded, settings), 1);
    EXPECT_EQ(loaded.components[0]->comment, "a\rb\r\nc\td") << round;
    EXPECT_EQ(dynamic_cast<const Tarn_output_filer&>(*loaded.components[1]).file_name,
              "r\te\ns\r.txt")
        << round;
    const std::string again = ModelFileText(loaded, settings);
    EXPECT_EQ(WithoutCreateTime(again), WithoutCreateTime(saved)) << round;
    saved = again;
  }
  // In element text a line feed and a tab can stand literally, so only the carriage returns are
  // written as references. In the file_name attribute the tab and the line feed need it as well.
  EXPECT_NE(saved.find("<comment>a&#13;b&#13;\nc\td</comment>"), std::string::npos) << saved;
}

TEST(ModelFile, CharactersXmlCannotHoldAreLeftOutSoTheFileLoads) {
  RecordingFrontend frontend;
  SimModel model;
  // U+0001 and U+FFFF (the bytes EF BF BF) are not XML characters, not even as references. The
  // octal escape matters: in "\x01b" the b would be read as another hex digit.
  auto& block = AddBlock(model, frontend, kTypeClock, "a\001b\xEF\xBF\xBF", {}, {"t"});
  // The length is given because the text contains a zero byte; built from the pointer alone, the
  // string would end after the y.
  block.comment = std::string("x\x02y\0z", 5);
  SimModel loaded;
  SimSettings settings;
  ASSERT_EQ(LoadModelText(frontend, ModelFileText(model, {}), loaded, settings), 1)
      << ::testing::PrintToString(frontend.messages);
  EXPECT_EQ(loaded.components[0]->name(), "ab");
  EXPECT_EQ(loaded.components[0]->comment, "xyz");
}

TEST(ModelReader, RefusesCoordinatesBeyondTheLimit) {
  const std::string f = Fixture();
  // The limits themselves are allowed: 10000001 is refused here, while the load at the end of this
  // test accepts -10000000 and 10000000.
  const std::string range = "超出坐标范围（-10000000 至 10000000）";
  // 99999999999 does not fit in a 32-bit integer, yet it is reported as out of range and not as no
  // integer. The text is quoted as it stands in the file, so "+20000000" keeps its plus sign.
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {Replace(f, "left=\"40\"", "left=\"10000001\""),
       "第 1 个组件（sin）：元素 rect 的属性 left " + range + "：“10000001”"},
      {Replace(f, "top=\"30\"", "top=\"-2147483648\""),
       "第 1 个组件（sin）：元素 rect 的属性 top " + range + "：“-2147483648”"},
      {Replace(f, "bottom=\"150\"", "bottom=\"99999999999\""),
       "第 1 个组件（sin）：元素 rect 的属性 bottom " + range + "：“99999999999”"},
      {Replace(f, "<position x=\"140\"", "<position x=\"2147483647\""),
       "第 1 个组件（sin）的第 1 个输出：元素 position 的属性 x " + range + "：“2147483647”"},
      {Replace(f, "break1x=\"222\"", "break1x=\"-10000001\""),
       "第 1 条连接线：元素 connLine 的属性 break1x " + range + "：“-10000001”"},
      {Replace(f, "<end_point x=\"300\" y=\"90\"", "<end_point x=\"300\" y=\"+20000000\""),
       "第 1 条连接线：元素 end_point 的属性 y " + range + "：“+20000000”"},
  };
  for (const auto& c : cases) ExpectRefused(c.reason, c.text, c.reason);

  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelText(frontend,
                          Replace(Replace(f, "left=\"40\"", "left=\"-10000000\""), "break3x=\"0\"",
                                  "break3x=\"10000000\""),
                          model, settings),
            1);
  EXPECT_EQ(model.components[0]->rect().left, -10'000'000);
  EXPECT_EQ(model.connections[0].break3x, 10'000'000);
}

// A resized block saves its rectangle, and loads with its ports and lines where they were; a
// resize undone saves the file as it was, byte for byte.
TEST(ModelFile, AResizedBlockSavesItsRectAndLoadsAsItWas) {
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelText(frontend, Fixture(), model, settings), 1);
  // Taken before the resize, as the text that the undo has to bring back.
  const std::string saved = SavedText(model, settings);
  CommandHistory history;
  TarnComponent& filer = *model.components[1];
  // The history records the resize so that Undo can reverse it. The rectangle is again left, top,
  // right, bottom.
  ASSERT_TRUE(ResizeBlock(model, history, filer, {280, 10, 460, 250}));
  const std::string resized = SavedText(model, settings);
  EXPECT_NE(resized.find("<rect left=\"280\" right=\"460\" top=\"10\" bottom=\"250\" />"),
            std::string::npos);
  // The input stays in the middle of the left edge: x = 280 and y = (10 + 250) / 2 = 130.
  EXPECT_NE(resized.find("<position x=\"280\" y=\"130\" />"), std::string::npos);

  SimModel loaded;
  ASSERT_EQ(LoadModelText(frontend, resized, loaded, settings), 1);
  EXPECT_EQ(loaded.components[1]->rect(), filer.rect());
  EXPECT_EQ(loaded.components[1]->inputs()[0].position, filer.inputs()[0].position);
  // The end of the line has moved with the port, from (300, 90) to (280, 130), and that position
  // is what was saved.
  EXPECT_EQ(loaded.connections[0].end_point, (Point{280, 130}));
  EXPECT_EQ(SavedText(loaded, settings), resized);

  history.Undo();
  EXPECT_EQ(SavedText(model, settings), saved);
  EXPECT_TRUE(frontend.messages.empty());
}

TEST(ModelReader, HasNoBlockLimit) {
  RecordingFrontend frontend;
  SimModel model;
  // The 150 blocks ask for the same name. The first gets "c" and the later ones "c0", "c1" and so
  // on, so the block at index 149 is "c148".
  for (int i = 0; i < 150; ++i) AddBlock(model, frontend, kTypeClock, "c", {}, {"t"});
  SimModel loaded;
  SimSettings settings;
  // The names in the text are already unique, so loading must not number them again; the last name
  // checks that along with the order.
  ASSERT_EQ(LoadModelText(frontend, ModelFileText(model, {}), loaded, settings), 1);
  EXPECT_EQ(loaded.components.size(), 150u);
  EXPECT_EQ(loaded.components[149]->name(), "c148");
}

}  // namespace
}  // namespace tarn::testing
