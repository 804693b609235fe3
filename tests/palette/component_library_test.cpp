/*
 * Follows a component library file on its way to blocks that run. The loaders turn the file into
 * captioned libraries of nodes plus one flat list of entries, each node holding an index into that
 * list, and CreateBlockFromEntry splits an entry's input and output texts and builds the block.
 * Loaders return 1 or 0 and send their reasons to the frontend, so the tests look at the result,
 * the messages and what was kept together. The first tests use fixtures and literal text; those of
 * the BundledLibrary fixture load the built palette and run its blocks in the simulation engine.
 */
#include "palette/component_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "kinds/kinds.h"
#include "kinds/tarn_math.h"
#include "kinds/tarn_output_filer.h"
#include "kinds/tarn_output_monitor.h"
#include "kinds/tarn_sources.h"
#include "kinds/tarn_user_block.h"
#include "model/component_type.h"
#include "model/sim_model.h"
#include "model_file/model_reader.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "sim/sim_run.h"
#include "support/recording_frontend.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// Start of the message for a library file that cannot be read. The reason follows without a
// separator, so the tests simply append it. A user's own file has another beginning, which names
// its path.
const std::string kReadFailed =
    "读取模型配置模型文件失败\n请确定在components目录下存在components.xml文件";

Strings LibraryCaptions(const ComponentLibrary& library) {
  Strings captions;
  for (const auto& lib : library.libraries) captions.push_back(lib.caption);
  return captions;
}

// Captions of every component node, each behind its library's caption.
Strings NodeCaptions(const ComponentLibrary& library) {
  Strings captions;
  for (const auto& lib : library.libraries) {
    for (const auto& component : lib.components) {
      captions.push_back(lib.caption + "/" + component.caption);
    }
  }
  return captions;
}

// Reads the flat list, so it also gives entries that no node of the palette shows.
Strings EntryNames(const ComponentLibrary& library) {
  Strings names;
  for (const auto& entry : library.entries) names.push_back(entry.name);
  return names;
}

TEST(LoadComponentLibrary, ReadsLibrariesAndComponentsInDocumentOrder) {
  RecordingFrontend frontend;
  ComponentLibrary library;
  ASSERT_EQ(LoadComponentLibrary(frontend, TARN_FIXTURES "/library", library), 1);
  EXPECT_TRUE(frontend.messages.empty());
  EXPECT_EQ(LibraryCaptions(library), (Strings{"信号源", "空库", "用户模块"}));
  // Nothing is sorted or merged.
  EXPECT_EQ(NodeCaptions(library), (Strings{"信号源/正弦", "信号源/正弦2", "用户模块/增益"}));
  EXPECT_TRUE(library.libraries[1].components.empty());

  ASSERT_EQ(library.entries.size(), 3u);
  // The indexes run on across libraries: 0 and 1 in the first, none in the empty second, 2 in the
  // third.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(library.libraries[0].components[i].entry, i);
  EXPECT_EQ(library.libraries[2].components[0].entry, 2u);

  EXPECT_EQ(library.entries[0].name, "Sine");
  EXPECT_EQ(library.entries[0].type, 101);
  EXPECT_EQ(library.entries[0].inputs, "");
  EXPECT_EQ(library.entries[1].type, 101);  // white space around the number is allowed
  EXPECT_EQ(library.entries[1].outputs, " y:1001 ");

  const LibraryEntry& gain = library.entries[2];
  EXPECT_EQ(gain.name, "Gain");
  EXPECT_EQ(gain.type, 0);
  EXPECT_EQ(gain.dllPath, "/opt/blocks/libgain.so");
  EXPECT_EQ(gain.funcName, "gain");
  // The whole text of the first "inputs", around the comment; CDATA counts as text.
  EXPECT_EQ(gain.inputs, "u:1001:0#k:1001:2.5");
  EXPECT_EQ(gain.outputs, "y:1001");
}

TEST(LoadComponentLibrary, AMissingOrMalformedFileIsRefusedWithTheReason) {
  TempDir dir;
  {
    RecordingFrontend frontend;
    ComponentLibrary library;
    library.entries.push_back({});  // what a library held before is not kept
    // The loader gets the folder and adds components/Components.xml itself; this folder is empty,
    // so the file cannot be opened.
    EXPECT_EQ(LoadComponentLibrary(frontend, dir.path().string(), library), 0);
    ASSERT_EQ(frontend.messages.size(), 1u);
    EXPECT_EQ(frontend.messages[0],
              kReadFailed + "无法打开文件：" + dir.path().string() + "/components/Components.xml");
    EXPECT_TRUE(library.entries.empty());
  }
  for (const char* text : {"", "<lib><componentLib caption='a'>", "not xml", "<a></b>"}) {
    RecordingFrontend frontend;
    ComponentLibrary library;
    EXPECT_EQ(LoadComponentLibraryText(frontend, text, library), 0) << text;
    ASSERT_EQ(frontend.messages.size(), 1u) << text;
    // The parser's reason follows the fixed text directly, with where it stopped.
    EXPECT_EQ(frontend.messages[0].rfind(kReadFailed, 0), 0u) << text;
    // The position is worded with 行 for the line, so finding it shows that the message says where
    // parsing stopped.
    EXPECT_NE(frontend.messages[0].find("行"), std::string::npos) << frontend.messages[0];
    EXPECT_TRUE(library.libraries.empty()) << text;
  }
}

TEST(LoadComponentLibrary, AFileThatIsNotWellFormedIsRefusedWithTheReason) {
  const std::string lib = "<componentLib caption='源'/>";
  // Columns count characters, not bytes: in the first case 源 takes three bytes but one column,
  // which puts the second caption attribute at column 30. In the third case the "&" is character
  // 28, after the quote at 26 and the R at 27.
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"<c><componentLib caption='源' caption='库'/></c>",
       "属性重复：属性 caption 出现了两次（第 1 行，第 30 列）"},
      {"<c>" + lib + "</c>\n<c>" + lib + "</c>",
       "根元素之后有多余的内容：根元素之后不能再有元素或文本（第 2 行，第 1 列）"},
      {"<c><componentLib caption='R&D'/></c>",
       "格式不正确（无效的记号）：“&” 之后不是实体引用（“&” 本身要写作 &amp;）（第 1 行，第 "
       "28 列）"},
      {"<c><componentLib caption='\xFF'/></c>",
       "格式不正确（无效的记号）：无效的 UTF-8 字节 0xFF（第 1 行，第 27 列）"},
      {"<?xml version='1.0' encoding='KLINGON'?><c/>",
       "不支持的编码：“KLINGON”（第 1 行，第 31 列）"},
      {"<!DOCTYPE c [<!ENTITY x 'xx'>]><c>&x;</c>",
       "不接受带外部 DTD 或内部子集的文档类型声明（DOCTYPE）（第 1 行，第 1 列）"},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    ComponentLibrary library;
    EXPECT_EQ(LoadComponentLibraryText(frontend, c.text, library), 0) << c.reason;
    // Compares the whole list of messages, so a second message for the same fault would fail too.
    EXPECT_EQ(frontend.messages, Strings{kReadFailed + c.reason});
    EXPECT_TRUE(library.libraries.empty()) << c.reason;
  }
}

TEST(LoadComponentLibrary, ReadsTheEncodingTheFileDeclares) {
  RecordingFrontend frontend;
  ComponentLibrary library;
  const std::string sine = "\xD5\xFD\xCF\xD2";  // 正弦 in GBK
  const std::string text =
      "<?xml version='1.0' encoding='GBK'?><c><componentLib caption='" + sine +
      "'><component caption='" + sine + "' name='Sine' type='101' dllPath='' " +
      "funcName=''><inputs/><outputs>y:1001</outputs></component></componentLib></c>";
  ASSERT_EQ(LoadComponentLibraryText(frontend, text, library), 1)
      << ::testing::PrintToString(frontend.messages);
  // The expected text is UTF-8 while the file held GBK bytes, so the captions must have been
  // converted on the way in.
  EXPECT_EQ(NodeCaptions(library), (Strings{"正弦/正弦"}));
}

TEST(LoadComponentLibrary, ADocumentWithoutLibrariesGivesAnEmptyPaletteQuietly) {
  // The root's name does not matter. A component directly under the root belongs to no library and
  // is passed over without a message.
  for (const char* text : {"<components/>",
                           "<x><component caption='c' name='n' type='1' "
                           "dllPath='' funcName=''><inputs/><outputs/>"
                           "</component></x>"}) {
    RecordingFrontend frontend;
    ComponentLibrary library;
    EXPECT_EQ(LoadComponentLibraryText(frontend, text, library), 1);
    EXPECT_TRUE(frontend.messages.empty());
    EXPECT_TRUE(library.libraries.empty());
    EXPECT_TRUE(library.entries.empty());
  }
}

// Pastes both parts in unchecked, so that a test can leave out or spoil any piece of the element.
std::string Component(const std::string& attributes, const std::string& children) {
  return "<component " + attributes + ">" + children + "</component>";
}

// A component needs these five attributes, even if dllPath and funcName are empty; the tests below
// drop them one at a time.
const std::string kGoodAttributes = "caption='加法器' name='Sum' type='201' dllPath='' funcName=''";
const std::string kGoodChildren = "<inputs>a:1001:0</inputs><outputs>y:1001</outputs>";

// A file whose second library's second component is `broken`, followed by more that is fine.
// The good ones have captions of their own, so that the palette shows each.
std::string FileWithBrokenComponent(const std::string& broken) {
  const auto good = [](const std::string& caption) {
    return Component("caption='" + caption + "' name='Sum' type='201' dllPath='' funcName=''",
                     kGoodChildren);
  };
  // The broken component is the second of the second library, with good ones on both sides. 合计
  // after it and 总和 in the last library show whether reading went on past the break.
  return "<components><componentLib caption='源'>" + good("加法器") + "</componentLib>" +
         "<componentLib caption='数学'>" + good("求和") + broken + good("合计") +
         "</componentLib>" + "<componentLib caption='输出'>" + good("总和") +
         "</componentLib></components>";
}

TEST(LoadComponentLibrary, AComponentMissingAPartIsNamedAndWhatCameBeforeIsKept) {
  const std::string where = "\n第 2 个组件库（数学）的第 2 个组件";
  // Each row leaves out one required part. The brackets after the position hold the caption, or
  // the name if there is no caption, as in the first row with Sum; if both are empty, as in the
  // last row, the brackets are left out.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"name='Sum' type='201' dllPath='' funcName=''", kGoodChildren,
       "（Sum）：元素 component 缺少属性 caption"},
      {"caption='乘法器' type='202' dllPath='' funcName=''", kGoodChildren,
       "（乘法器）：元素 component 缺少属性 name"},
      {"caption='乘法器' name='P' dllPath='' funcName=''", kGoodChildren,
       "（乘法器）：元素 component 缺少属性 type"},
      {"caption='乘法器' name='P' type='202' funcName=''", kGoodChildren,
       "（乘法器）：元素 component 缺少属性 dllPath"},
      {"caption='乘法器' name='P' type='202' dllPath=''", kGoodChildren,
       "（乘法器）：元素 component 缺少属性 funcName"},
      {kGoodAttributes, "<outputs>y:1001</outputs>", "（加法器）：元素 component 缺少元素 inputs"},
      {kGoodAttributes, "<inputs/>", "（加法器）：元素 component 缺少元素 outputs"},
      {"name='' caption='' dllPath='' funcName=''", kGoodChildren,
       "：元素 component 缺少属性 type"},
  };
  for (const auto& [attributes, children, description] : cases) {
    RecordingFrontend frontend;
    ComponentLibrary library;
    EXPECT_EQ(LoadComponentLibraryText(
                  frontend, FileWithBrokenComponent(Component(attributes, children)), library),
              0);
    EXPECT_EQ(frontend.messages, (Strings{kReadFailed + where + description}));
    // The library being read stays, with the component that came before the broken one. Nothing
    // after the break is read, so 输出 is missing.
    EXPECT_EQ(LibraryCaptions(library), (Strings{"源", "数学"}));
    EXPECT_EQ(NodeCaptions(library), (Strings{"源/加法器", "数学/求和"}));
    // The two good components before the break have entries; the broken one leaves no half-filled
    // entry behind.
    EXPECT_EQ(EntryNames(library), (Strings{"Sum", "Sum"}));
  }
}

TEST(LoadComponentLibrary, ATypeThatIsNotAnIntegerIsRefused) {
  // White space around a type is accepted elsewhere, but trailing letters, fractions, hexadecimal
  // and values beyond 32 bits are not. The message quotes the text as it stands, so an empty type
  // shows as empty quotes.
  for (const char* type : {"", "abc", "1.5", "201x", "99999999999", "0x10"}) {
    RecordingFrontend frontend;
    ComponentLibrary library;
    const std::string attributes =
        std::string("caption='乘法器' name='P' type='") + type + "' dllPath='' funcName=''";
    EXPECT_EQ(LoadComponentLibraryText(
                  frontend, FileWithBrokenComponent(Component(attributes, kGoodChildren)), library),
              0);
    EXPECT_EQ(frontend.messages,
              (Strings{kReadFailed + "\n第 2 个组件库（数学）的第 2 个组件（乘法器）：元素 " +
                       "component 的属性 type 不是整数：“" + type + "”"}))
        << type;
    // The entries of 加法器 and 求和, both read before the break.
    EXPECT_EQ(library.entries.size(), 2u);
  }
}

TEST(LoadComponentLibrary, ALibraryWithoutCaptionIsNamedByItsNumber) {
  RecordingFrontend frontend;
  ComponentLibrary library;
  const std::string good = Component(kGoodAttributes, kGoodChildren);
  // The second library has a sound component but no caption of its own, so that component must not
  // turn up in the palette.
  const std::string text = "<c><componentLib caption='源'>" + good +
                           "</componentLib><componentLib>" + good + "</componentLib></c>";
  EXPECT_EQ(LoadComponentLibraryText(frontend, text, library), 0);
  EXPECT_EQ(frontend.messages,
            (Strings{kReadFailed + "\n第 2 个组件库：元素 componentLib 缺少属性 caption"}));
  EXPECT_EQ(NodeCaptions(library), (Strings{"源/加法器"}));
}

TEST(LoadComponentLibrary, HasNoLimitOnTheNumberOfComponents) {
  std::string text = "<c>";
  for (int lib = 0; lib < 3; ++lib) {
    text += "<componentLib caption='L" + std::to_string(lib) + "'>";
    for (int i = 0; i < 50; ++i) {
      // Numbers the components across libraries, 0 to 149. The captions have to differ, because a
      // repeated caption would not be shown.
      const std::string n = std::to_string(lib * 50 + i);
      text += Component("caption='C" + n + "' name='N" + n + "' type='100' dllPath='' funcName=''",
                        "<inputs/><outputs>t:1001</outputs>");
    }
    text += "</componentLib>";
  }
  text += "</c>";
  RecordingFrontend frontend;
  ComponentLibrary library;
  ASSERT_EQ(LoadComponentLibraryText(frontend, text, library), 1);
  EXPECT_TRUE(frontend.messages.empty());
  ASSERT_EQ(library.entries.size(), 150u);
  EXPECT_EQ(library.entries[149].name, "N149");
  EXPECT_EQ(library.libraries[2].components[49].caption, "C149");
  // The last component of the last library: 2 * 50 + 49 = 149.
  EXPECT_EQ(library.libraries[2].components[49].entry, 149u);
}

TEST(LoadComponentLibrary, EveryTruncatedPrefixIsLoadedOrRefusedCleanly) {
  // Joins two documents. Cuts inside the first break off in the middle of tags and values; at its
  // full length the file is good; beyond that a second root begins, which is refused as content
  // after the root element.
  const std::string text =
      ReadFile(TARN_FIXTURES "/library/components/Components.xml") +
      FileWithBrokenComponent(
          Component("caption='x' name='x' type='y' dllPath='' funcName=''", kGoodChildren));
  for (std::size_t n = 0; n <= text.size(); ++n) {
    RecordingFrontend frontend;
    ComponentLibrary library;
    const int result =
        LoadComponentLibraryText(frontend, std::string_view(text).substr(0, n), library);
    // Holds the loader to its contract at every length: a failure gives exactly one message, a
    // success gives none.
    if (result == 0) {
      ASSERT_EQ(frontend.messages.size(), 1u) << n;
      // rfind from position 0 can match only at the start, so 0 means that the message begins with
      // the fixed text.
      EXPECT_EQ(frontend.messages[0].rfind(kReadFailed, 0), 0u) << n;
    } else {
      EXPECT_TRUE(frontend.messages.empty()) << n;
    }
    // Whatever was kept can be dragged.
    for (const auto& lib : library.libraries) {
      for (const auto& component : lib.components) {
        // A refused file may still leave nodes behind, and each of them must point into the
        // entries that were kept.
        ASSERT_LT(component.entry, library.entries.size()) << n;
        // The block is dropped at once; the call only has to get through with whatever the cut
        // left in the entry.
        CreateBlockFromEntry(library.entries[component.entry], {0, 0}, frontend);
      }
    }
  }
}

}  // namespace
}  // namespace tarn::testing

namespace tarn {
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stand in the namespace of
// VariableItem. That is why the test namespaces are closed above and opened again below.
void PrintTo(const VariableItem& item, std::ostream* out) {
  *out << "{\"" << item.name << "\", " << item.type << ", " << item.default_value << "}";
}
}  // namespace tarn

namespace tarn::testing {
namespace {

// Shared by the tests of both splitters. Outputs carry no default, so their expected items have
// 0.0 there.
struct SplitCase {
  const char* text;
  std::vector<VariableItem> expected;
};

TEST(AddUserComponentLibrary, AddsTheUsersLibrariesAfterTheBundledOnes) {
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before a loader opens it.
  const auto write = [](const TempDir& dir, const std::string& text) {
    std::filesystem::create_directories(dir.path() / "components");
    std::ofstream(dir.File("components/Components.xml")) << text;
  };
  const std::string own =
      "<palette><componentLib caption='我的模块'>"
      "<component caption='限幅' name='Clip' type='1' dllPath='my.so' funcName='clip'>"
      "<inputs>u:1001:0</inputs><outputs>y:1001</outputs></component>"
      "</componentLib></palette>";
  RecordingFrontend frontend;
  ComponentLibrary library;
  ASSERT_EQ(LoadComponentLibrary(frontend, TARN_FIXTURES "/library", library), 1);
  // Keeps the state before the user's file is added; the broken cases below start from it again.
  const ComponentLibrary bundled = library;

  // No folder, or a folder without a library file: nothing to add, nothing to say.
  TempDir empty;
  EXPECT_EQ(AddUserComponentLibrary(frontend, "", library), 1);
  EXPECT_EQ(AddUserComponentLibrary(frontend, empty.path().string(), library), 1);
  EXPECT_EQ(NodeCaptions(library), NodeCaptions(bundled));
  EXPECT_TRUE(frontend.messages.empty());

  TempDir user;
  write(user, own);
  ASSERT_EQ(AddUserComponentLibrary(frontend, user.path().string(), library), 1);
  EXPECT_TRUE(frontend.messages.empty());
  EXPECT_EQ(LibraryCaptions(library), (Strings{"信号源", "空库", "用户模块", "我的模块"}));
  const LibraryComponent& clip = library.libraries.back().components.at(0);
  EXPECT_EQ(clip.caption, "限幅");
  // The index must count within the joined list, where the bundled file comes first. One counted
  // from the user's file alone would be 0 and give Sine.
  EXPECT_EQ(library.entries.at(clip.entry).name, "Clip");
  EXPECT_EQ(library.entries.at(clip.entry).dllPath, "my.so");

  // A broken file is named; what was read before its break is still offered.
  const std::string failed = "读取用户组件库文件失败：" + user.File("components/Components.xml");
  // Text, reason and the library captions still added. The first file ends right after its 9
  // characters, hence column 10, and adds nothing. The second has read 甲 before it meets the
  // library without a caption.
  const std::vector<std::tuple<std::string, std::string, Strings>> broken = {
      {"<palette>", "\n没有找到元素（第 1 行，第 10 列）", {}},
      {"<palette><componentLib caption='甲'/><componentLib/></palette>",
       "\n第 2 个组件库：元素 componentLib 缺少属性 caption",
       {"甲"}},
  };
  for (const auto& [text, reason, added] : broken) {
    // The user's libraries are appended to what is already there, so without this reset the
    // captions of one case would show up in the next.
    library = bundled;
    frontend.messages.clear();
    write(user, text);
    EXPECT_EQ(AddUserComponentLibrary(frontend, user.path().string(), library), 0);
    EXPECT_EQ(frontend.messages, (Strings{failed + reason}));
    Strings captions = LibraryCaptions(bundled);
    captions.insert(captions.end(), added.begin(), added.end());
    EXPECT_EQ(LibraryCaptions(library), captions);
    // Neither broken file holds a component, so the number of entries must not change.
    EXPECT_EQ(library.entries.size(), bundled.entries.size());
  }
}

// A built-in kind that took the caption of a bundled-library entry is shown, the entry is not;
// it keeps its library and function, which old files still name.
TEST(LoadComponentLibrary, ShowsEachCaptionOnlyWhereItFirstComes) {
  RecordingFrontend frontend;
  ComponentLibrary library;
  ASSERT_EQ(LoadComponentLibrary(frontend, TARN_FIXTURES "/repeated_captions", library), 1);
  EXPECT_EQ(NodeCaptions(library),
            (Strings{"数学运算/加法器", "数学运算/增益", "常用模块库/绝对值"}));
  // Goes from a place in the palette to the entry behind it. at() throws on a wrong index, so a
  // bad link shows as a failed test.
  const auto shown = [&](std::size_t lib, std::size_t component) {
    return library.entries.at(library.libraries.at(lib).components.at(component).entry);
  };
  EXPECT_EQ(shown(0, 0).name, "Sum");
  EXPECT_EQ(shown(0, 1).type, 10001);
  EXPECT_EQ(shown(1, 0).funcName, "tarn_abs");
  // Five entries against three visible nodes: hiding a repeated caption removes the node but not
  // the entry. Number 3 is one of the hidden ones and still names its library and function.
  ASSERT_EQ(library.entries.size(), 5u);
  EXPECT_EQ(library.entries[3].dllPath, "tarn_blocks.so");
  EXPECT_EQ(library.entries[3].funcName, "tarn_gain");

  // The user's file comes after the bundled one: a caption the bundled one has is left out.
  TempDir user;
  std::filesystem::create_directories(user.path() / "components");
  std::ofstream(user.File("components/Components.xml"))
      << "<palette><componentLib caption='我的模块'>"
         "<component caption='增益' name='MyGain' type='1' dllPath='my.so' funcName='gain'>"
         "<inputs>u:1001:0</inputs><outputs>y:1001</outputs></component>"
         "<component caption='限幅' name='Clip' type='1' dllPath='my.so' funcName='clip'>"
         "<inputs>u:1001:0</inputs><outputs>y:1001</outputs></component>"
         "</componentLib></palette>";
  ASSERT_EQ(AddUserComponentLibrary(frontend, user.path().string(), library), 1);
  // The user's 增益 is hidden because the bundled file has that caption already; 限幅 is new and
  // appears.
  EXPECT_EQ(NodeCaptions(library),
            (Strings{"数学运算/加法器", "数学运算/增益", "常用模块库/绝对值", "我的模块/限幅"}));
  EXPECT_EQ(shown(2, 0).name, "Clip");
  // Quietly: nothing is wrong with either file.
  EXPECT_TRUE(frontend.messages.empty());
}

TEST(SplitInputList, FollowsTheItemRules) {
  const int max = std::numeric_limits<std::int32_t>::max();
  // Items are separated by "#" and the name ends at the first ":". Blanks are trimmed at the ends
  // of the whole list only, so a blank text has no items while "#" has two. Numbers are read as
  // far as they go: "1001x" gives 1001 and "1.5e1junk" gives 15. In "u:7:8:9" the type is read
  // from "7:8" and stops at 7, and the default is 9. A type too large for 32 bits becomes the
  // largest one, and text that is no number gives 0.
  const std::vector<SplitCase> cases = {
      {"", {}},
      {" \t\r\n\v\f ", {}},
      {"u:1001:0#k:1001:2.5", {{"u", 1001, 0.0}, {"k", 1001, 2.5}}},
      {"\n  u:1001:1 \t", {{"u", 1001, 1.0}}},
      // The text after the last "#" is an item even when it is empty.
      {"u:1001:1#", {{"u", 1001, 1.0}, {"", 0, 0.0}}},
      {"#", {{"", 0, 0.0}, {"", 0, 0.0}}},
      // Without ":" there is no name, and the default is read from the whole item.
      {"u", {{"", 0, 0.0}}},
      {"2.5", {{"", 0, 2.5}}},
      // Fewer than two ":", or nothing between them: type 0.
      {"u:3", {{"u", 0, 3.0}}},
      {"u::4", {{"u", 0, 4.0}}},
      // The type is read from between the first and the last ":".
      {"u:7:8:9", {{"u", 7, 9.0}}},
      {"u:1001x:1.5e1junk", {{"u", 1001, 15.0}}},
      {"u:abc:xyz", {{"u", 0, 0.0}}},
      {"u:-5: -0.5", {{"u", -5, -0.5}}},
      {"u:99999999999:1", {{"u", max, 1.0}}},
      // Spaces inside an item stay part of the name.
      {"a:1001:0# u :1001:1", {{"a", 1001, 0.0}, {" u ", 1001, 1.0}}},
      {"温度:1001:20", {{"温度", 1001, 20.0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitInputList(c.text), c.expected) << c.text;
}

TEST(SplitOutputList, FollowsTheItemRules) {
  // Differs from the input list in having no default: in "y:1001:5" the type is read from
  // "1001:5", stops at 1001, and the 5 is dropped. Blanks at the ends of the list go, but " z"
  // after a "#" keeps its blank.
  const std::vector<SplitCase> cases = {
      {"", {}},
      {"y:1001", {{"y", 1001, 0.0}}},
      {" y:1001#z:7 ", {{"y", 1001, 0.0}, {"z", 7, 0.0}}},
      // Without ":" there is no name and the type is read from the whole item.
      {"y", {{"", 0, 0.0}}},
      {"1001", {{"", 1001, 0.0}}},
      // The type is read from everything after the first ":".
      {"y:1001:5", {{"y", 1001, 0.0}}},
      {"y:", {{"y", 0, 0.0}}},
      {"y:1# z:-3", {{"y", 1, 0.0}, {" z", -3, 0.0}}},
      {"#", {{"", 0, 0.0}, {"", 0, 0.0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitOutputList(c.text), c.expected) << c.text;
}

Strings Names(const std::vector<ComVariable>& variables) {
  Strings names;
  for (const auto& v : variables) names.push_back(v.name);
  return names;
}

TEST(CreateBlockFromEntry, BuildsTheEntrysKindAtThePoint) {
  RecordingFrontend frontend;
  // The fields are name, type, library path, function name, inputs and outputs, in this order.
  const LibraryEntry sum{"Sum", kTypeSum, "", "", "u:1001:0#-y:1001:2.5", "y:1001"};
  const auto block = CreateBlockFromEntry(sum, {30, 40}, frontend);
  EXPECT_TRUE(frontend.messages.empty());
  EXPECT_NE(dynamic_cast<Tarn_math_add*>(block.get()), nullptr);
  EXPECT_EQ(block->name(), "Sum");
  EXPECT_EQ(block->type, kTypeSum);
  // Left, top, right and bottom. The given point is the top left corner, and the block is 100 wide
  // and 120 high.
  EXPECT_EQ(block->rect(), (Rect{30, 40, 130, 160}));
  EXPECT_TRUE(block->comment.empty());
  // The minus sign is part of the name and is kept. An ASSERT, because the lines below index into
  // the list.
  ASSERT_EQ(Names(block->inputs()), (Strings{"u", "-y"}));
  EXPECT_EQ(block->inputs()[1].type, 1001);
  EXPECT_EQ(block->inputs()[1].default_value, 2.5);
  // Inputs down the left edge, outputs on the right.
  EXPECT_EQ(block->inputs()[0].position, (Point{30, 70}));
  // Each variable sits in the middle of an equal share of the height. Two inputs get 60 each of
  // the 120, so they lie at 40 + 30 = 70 and 40 + 90 = 130.
  EXPECT_EQ(block->inputs()[1].position, (Point{30, 130}));
  ASSERT_EQ(Names(block->outputs()), (Strings{"y"}));
  // A single output has the whole height to itself: 40 + 60 = 100.
  EXPECT_EQ(block->outputs()[0].position, (Point{130, 100}));

  // A library block keeps its library and function; the corner may lie left of the panel.
  const LibraryEntry gain{"Gain", 1, "tarn_blocks.so", "tarn_gain", "u:1001:0#k:1001:2", "y:1001"};
  const auto user_block = CreateBlockFromEntry(gain, {-5, -7}, frontend);
  // typeid needs the object itself, and comparing it asks for exactly this class, where
  // dynamic_cast would also accept one derived from it.
  const TarnComponent& made = *user_block;
  EXPECT_EQ(typeid(made), typeid(Tarn_user_block));
  EXPECT_EQ(user_block->type, 1);
  EXPECT_EQ(user_block->dll_path, "tarn_blocks.so");
  EXPECT_EQ(user_block->function_name, "tarn_gain");
  EXPECT_EQ(user_block->rect(), (Rect{-5, -7, 95, 113}));
  EXPECT_EQ(Names(user_block->inputs()), (Strings{"u", "k"}));

  // Adding the width to the largest 32-bit value would overflow a 32-bit right edge; the block
  // must still come out 100 wide.
  const auto far =
      CreateBlockFromEntry(gain, {std::numeric_limits<std::int32_t>::max(), 0}, frontend);
  EXPECT_EQ(far->rect().Width(), 100);
  EXPECT_TRUE(frontend.messages.empty());
}

TEST(CreateBlockFromEntry, RefusedVariablesAreReportedAndLeftOut) {
  struct Case {
    LibraryEntry entry;
    Strings inputs;
    Strings outputs;
    Strings messages;
  };
  const std::string same_name = "已存在同名变量，请重新命名";
  // Inputs are added before outputs, and the messages follow that order: the constant first
  // refuses its input, then its second output. In the S row the repeated a and b give two messages
  // and the output a, already taken by an input, gives the third. In the U row three unnamed items
  // leave one input and two messages. A refusal does not stop the items after it.
  const std::vector<Case> cases = {
      {{"C", kTypeConstant, "", "", "u:1001:1", "y:1001#z:1001"},
       {},
       {"y"},
       {"添加失败。本模块最多允许0个输入接口", "添加失败。本模块最多允许1个输出接口"}},
      {{"R", kTypeReciprocal, "", "", "a:1001:1#b:1001:1", "y:1001"},
       {"a"},
       {"y"},
       {"添加失败。本模块最多允许1个输入接口"}},
      {{"M", kTypeMonitor, "", "", "a:1001:1", "y:1001"},
       {"a"},
       {},
       {"添加失败。本模块最多允许0个输出接口"}},
      // Repeats, within a list and across the two, keep the first.
      {{"S", kTypeSum, "", "", "a:1001:1#a:1001:2#b:1001:0#b:1001:5", "a:1001#y:1001"},
       {"a", "b"},
       {"y"},
       {same_name, same_name, same_name}},
      // Items without ":" all have the empty name.
      {{"U", 1, "x.so", "f", "1#2#3", ""}, {""}, {}, {same_name, same_name}},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    const auto block = CreateBlockFromEntry(c.entry, {0, 0}, frontend);
    EXPECT_EQ(Names(block->inputs()), c.inputs) << c.entry.name;
    EXPECT_EQ(Names(block->outputs()), c.outputs) << c.entry.name;
    EXPECT_EQ(frontend.messages, c.messages) << c.entry.name;
  }
  // The first of the repeated names keeps its default.
  RecordingFrontend frontend;
  // Index 3 is the S row, whose a comes with default 1 and then 2; adding rows before it would
  // break this line.
  EXPECT_EQ(CreateBlockFromEntry(cases[3].entry, {0, 0}, frontend)->inputs()[0].default_value, 1.0);
}

// Holds the palette loaded from the build folder. GoogleTest makes a new object for each test, so
// no test sees the messages or entries of another. A failed ASSERT in SetUp keeps the test's body
// from running, so the tests can rely on a loaded library and an empty message list.
class BundledLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadComponentLibrary(frontend, TARN_BUILD_DIR, library), 1);
    ASSERT_TRUE(frontend.messages.empty()) << frontend.messages[0];
  }
  // Returns the first entry with this type and function, or null if there is none. Built-in kinds
  // are found with the empty function name. The pointer goes into library.entries and holds only
  // as long as that vector is not changed.
  const LibraryEntry* Entry(std::int32_t type, const std::string& function = "") const {
    for (const auto& entry : library.entries) {
      if (entry.type == type && entry.funcName == function) return &entry;
    }
    return nullptr;
  }

  RecordingFrontend frontend;
  ComponentLibrary library;
};

TEST_F(BundledLibrary, OffersEveryKindWithItsStartingVariables) {
  for (const auto& lib : library.libraries) {
    EXPECT_FALSE(lib.caption.empty());
    EXPECT_FALSE(lib.components.empty()) << lib.caption;
    for (const auto& component : lib.components) EXPECT_FALSE(component.caption.empty());
  }
  // Type, number of inputs and number of outputs of a new block. Sources start without inputs; the
  // file output and the monitor have no outputs.
  const std::vector<std::tuple<std::int32_t, std::size_t, std::size_t>> kinds = {
      {kTypeClock, 0, 1},      {kTypeSine, 0, 1},
      {kTypeCosine, 0, 1},     {kTypeConstant, 0, 1},
      {kTypeStep, 0, 1},       {kTypeSum, 2, 1},
      {kTypeProduct, 2, 1},    {kTypeReciprocal, 1, 1},
      {kTypeIntegrator, 1, 1}, {kTypeTransferFunction, 1, 1},
      {kTypeStateSpace, 1, 1}, {kTypeFirstOrderLag, 1, 1},
      {kTypeFileOutput, 1, 0}, {kTypeMonitor, 2, 0},
  };
  for (const auto& [type, inputs, outputs] : kinds) {
    const LibraryEntry* entry = Entry(type);
    // The entry is dereferenced next, so a missing one has to end the test here.
    ASSERT_NE(entry, nullptr) << type;
    const auto block = CreateBlockFromEntry(*entry, {0, 0}, frontend);
    EXPECT_EQ(block->inputs().size(), inputs) << type;
    EXPECT_EQ(block->outputs().size(), outputs) << type;
    for (const auto& v : block->inputs()) EXPECT_EQ(v.type, kVariableDouble) << type;
    for (const auto& v : block->outputs()) EXPECT_EQ(v.type, kVariableDouble) << type;
  }
  const std::vector<std::pair<const char*, Strings>> functions = {
      {"tarn_power", {"u", "p"}},
  };
  for (const auto& [function, inputs] : functions) {
    // Library functions share type 1 here and are told apart by function name, so both are needed
    // for the search.
    const LibraryEntry* entry = Entry(1, function);
    ASSERT_NE(entry, nullptr) << function;
    EXPECT_EQ(entry->dllPath, "tarn_blocks.so");
    const auto block = CreateBlockFromEntry(*entry, {0, 0}, frontend);
    EXPECT_EQ(Names(block->inputs()), inputs) << function;
    EXPECT_EQ(Names(block->outputs()), (Strings{"y"})) << function;
  }
  // Parameters start where the block does something.
  const auto power = CreateBlockFromEntry(*Entry(1, "tarn_power"), {0, 0}, frontend);
  // Input 1 is p, the second name in the list above.
  EXPECT_EQ(power->inputs()[1].default_value, 2.0);
  EXPECT_TRUE(frontend.messages.empty());
}

// The built-in kinds' libraries come first, one per group, each kind's node giving a block as
// its description has a new one.
TEST_F(BundledLibrary, ShowsTheBuiltInKindsAsTheirDescriptionsSay) {
  const std::vector<KindGroup> groups = KindGroups();
  // Strictly more, as the palette must offer at least one library besides those of the built-in
  // groups.
  ASSERT_GT(library.libraries.size(), groups.size());
  // Groups and libraries are paired by position, and so are kinds and nodes below. A changed order
  // fails even if nothing is missing.
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const ComponentLib& lib = library.libraries[g];
    EXPECT_EQ(lib.caption, groups[g].name);
    ASSERT_EQ(lib.components.size(), groups[g].kinds.size()) << lib.caption;
    for (std::size_t k = 0; k < lib.components.size(); ++k) {
      const KindDescription& kind = *groups[g].kinds[k];
      const LibraryEntry& entry = library.entries.at(lib.components[k].entry);
      EXPECT_EQ(lib.components[k].caption, kind.caption);
      EXPECT_EQ(entry.type, kind.code) << kind.id;
      // A built-in kind has no library path.
      EXPECT_EQ(entry.dllPath, "") << kind.id;
      const auto block = CreateBlockFromEntry(entry, {0, 0}, frontend);
      // A node's caption and the name of the block it gives are separate fields of the
      // description, checked one by one.
      EXPECT_EQ(block->name(), kind.block_name);
      // The starting ports are compared by index, so the counts must match first.
      ASSERT_EQ(block->inputs().size(), kind.inputs.ports.size()) << kind.id;
      for (std::size_t i = 0; i < kind.inputs.ports.size(); ++i) {
        EXPECT_EQ(block->inputs()[i].name, kind.inputs.ports[i].name) << kind.id;
        EXPECT_EQ(block->inputs()[i].default_value, kind.inputs.ports[i].default_value) << kind.id;
      }
      ASSERT_EQ(block->outputs().size(), kind.outputs.ports.size()) << kind.id;
      for (std::size_t i = 0; i < kind.outputs.ports.size(); ++i) {
        EXPECT_EQ(block->outputs()[i].name, kind.outputs.ports[i].name) << kind.id;
      }
    }
  }
  EXPECT_TRUE(frontend.messages.empty());
}

// Library functions whose places in the palette built-in kinds took: the library keeps them,
// so a block of an older file that names one runs as it always did. Each is fed a constant at
// its first input, and its output is wired back to `y_prev` where it has one.
struct ReplacedFunction {
  // Several functions may share one kind: kTypeMinMax stands for both tarn_min and tarn_max.
  std::int32_t built_in;
  const char* function;
  const char* inputs;
  // The value fed into the first input; the other inputs keep the defaults written in the list,
  // such as k = 3 for the gain.
  double source;
  double (*expected)(int step);  // the output at step k of a run at step 0.1
};
// The first two build on their own last output. With input 1 and step 0.1 the integrator gives
// 0.1, 0.2, 0.3, and the lag with tau 1 closes a tenth of the gap each step: 0.1, 0.19, 0.271,
// which is 1 - 0.9^(k+1). The others depend on the present input only: the gain gives 2 * 3 = 6,
// the saturation cuts 2 to its upper limit 1, and the smaller of 2 and 0.5 is 0.5.
const ReplacedFunction kReplacedFunctions[] = {
    {kTypeIntegrator, "tarn_integrator", "u:1001:0#y_prev:1001:0", 1,
     [](int k) { return 0.1 * (k + 1); }},
    {kTypeFirstOrderLag, "tarn_first_order_lag", "u:1001:0#y_prev:1001:0#tau:1001:1", 1,
     [](int k) { return 1 - std::pow(0.9, k + 1); }},
    {kTypeGain, "tarn_gain", "u:1001:0#k:1001:3", 2, [](int) { return 6.0; }},
    {kTypeSaturation, "tarn_saturation", "u:1001:0#lower:1001:-1#upper:1001:1", 2,
     [](int) { return 1.0; }},
    {kTypeMathFunction, "tarn_abs", "u:1001:0", -2, [](int) { return 2.0; }},
    {kTypeMinMax, "tarn_min", "a:1001:0#b:1001:0.5", 2, [](int) { return 0.5; }},
    {kTypeMinMax, "tarn_max", "a:1001:0#b:1001:0.5", 2, [](int) { return 2.0; }},
};

TEST_F(BundledLibrary, OffersTheBuiltInKindsInPlaceOfLibraryFunctionsAndKeepsThose) {
  for (const ReplacedFunction& replaced : kReplacedFunctions) {
    SCOPED_TRACE(replaced.function);
    // The palette offers the kind that took the function's place, under its own caption.
    if (const KindDescription* kind = FindKind(replaced.built_in)) {
      std::vector<std::int32_t> offered;
      for (const auto& lib : library.libraries) {
        for (const auto& component : lib.components) {
          if (component.caption == kind->caption) {
            offered.push_back(library.entries.at(component.entry).type);
          }
        }
      }
      // Gathers every node with the kind's caption, so this asks for exactly one such node and for
      // it to be the built-in kind.
      EXPECT_EQ(offered, (std::vector<std::int32_t>{replaced.built_in}));
    }
    // The bundled file has no entry for the function at all, not even a hidden one, so the old
    // block below is built from a literal entry.
    EXPECT_EQ(Entry(1, replaced.function), nullptr);

    SimModel model;
    const LibraryEntry constant{"K", kTypeConstant, "", "", "", "y:1001"};
    const LibraryEntry old{"I", 1, "tarn_blocks.so", replaced.function, replaced.inputs, "y:1001"};
    const LibraryEntry monitor{"M", kTypeMonitor, "", "", "a:1001:0", ""};
    // The order fixes the indexes used below: 0 is the constant K, 1 the old block I, 2 the
    // monitor M.
    for (const LibraryEntry* entry : {&constant, &old, &monitor}) {
      model.AddComponent(CreateBlockFromEntry(*entry, {0, 0}, frontend));
    }
    // The cast to a reference throws if the factory built another class, which fails the test here
    // and not later in the run.
    dynamic_cast<Tarn_source_const&>(*model.components[0]).value = replaced.source;
    const TarnComponent& block = *model.components[1];
    // The first input is u for some functions and a for tarn_min and tarn_max, so the block is
    // asked for its reference instead of spelling it out.
    std::vector<std::pair<std::string, std::string>> wires = {{"K.y", block.InputReference(0)},
                                                              {"I.y", "M.a"}};
    // Feeds the output back, so that the function finds its last result at y_prev; without this
    // wire the integrator could not add up.
    if (block.HasVariable("y_prev")) wires.emplace_back("I.y", "I.y_prev");
    for (const auto& [from, to] : wires) {
      ConnLine line;
      line.outport = from;
      line.inport = to;
      model.AddConnection(line);
    }
    SimDatabase database;
    SimEngine engine{model, database};
    // From 0 to 0.2 in steps of 0.1, which makes the three records at 0, 0.1 and 0.2 that are
    // checked below.
    ASSERT_EQ(RunSimulation(engine, {0, 0.2, 0.1}, RunContext{frontend, TARN_BUILD_DIR}),
              RunOutcome::Complete);
    const auto& recorded = dynamic_cast<const Tarn_output_monitor&>(*model.components[2]);
    ASSERT_EQ(recorded.record.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      // Allows a few units in the last place, because adding step by step and computing the closed
      // form may round differently.
      EXPECT_DOUBLE_EQ(recorded.record.Value(0, static_cast<std::size_t>(k)), replaced.expected(k))
          << k;
    }
    EXPECT_TRUE(frontend.messages.empty()) << frontend.messages[0];
  }
}

TEST_F(BundledLibrary, EveryEntryGivesABlockThatRuns) {
  TempDir dir;
  SimModel model;
  // Puts one block of each entry into a single model without wires, so the run has to cope with
  // every entry at its starting values.
  for (const auto& entry : library.entries) {
    auto block = CreateBlockFromEntry(entry, {0, 0}, frontend);
    // The file output needs a place to write; a path in the temporary folder also lets the end of
    // the test look for the file.
    if (auto* filer = dynamic_cast<Tarn_output_filer*>(block.get())) {
      filer->file_name = dir.File("result.txt");
    }
    if (block->type == kTypeDataFile) {
      // The file must exist with its contents before its path is applied. The stream closes at the
      // end of the statement, so it does.
      std::ofstream(dir.File("data.csv")) << "time,y\n0,1\n";
      BlockProperties properties = block->Properties();
      // Relies on the path being the first setting of this kind.
      properties.settings[0] = dir.File("data.csv");
      ASSERT_TRUE(block->ApplyProperties(nullptr, frontend, properties));
    }
    // Hands the block over to the model; the local pointer is empty afterwards, so the changes
    // above have to come first.
    model.AddComponent(std::move(block));
  }
  SimDatabase database;
  SimEngine engine{model, database};
  EXPECT_EQ(RunSimulation(engine, {0, 0.1, 0.01}, RunContext{frontend, TARN_BUILD_DIR}),
            RunOutcome::Complete);
  EXPECT_TRUE(frontend.messages.empty()) << frontend.messages[0];
  EXPECT_TRUE(std::filesystem::exists(dir.File("result.txt")));
}

TEST_F(BundledLibrary, OffersEveryBlockOfTheExamples) {
  // Counts the blocks looked at, so that an empty examples folder cannot pass the test.
  std::size_t blocks = 0;
  for (const auto& file : std::filesystem::directory_iterator(TARN_EXAMPLES)) {
    if (file.path().extension() != ".msm") continue;
    SimModel model;
    SimSettings settings;
    ASSERT_EQ(LoadModelFile(frontend, file.path().string(), model, settings), 1) << file.path();
    for (const auto& block : model.components) {
      ++blocks;
      bool offered = false;
      for (const auto& entry : library.entries) {
        // A block counts as offered only if type, library path and function name all match one
        // entry; the type alone would not tell library functions apart.
        offered = offered || (entry.type == block->type && entry.dllPath == block->dll_path &&
                              entry.funcName == block->function_name);
      }
      // The examples of the bundled lag are older files, which still run.
      for (const ReplacedFunction& replaced : kReplacedFunctions) {
        // The replaced functions have no entry in the bundled file, so they are accepted from the
        // table above.
        offered = offered || (block->dll_path == "tarn_blocks.so" &&
                              block->function_name == replaced.function);
      }
      EXPECT_TRUE(offered) << file.path() << ": " << block->name();
    }
  }
  EXPECT_GT(blocks, 0u);
}

}  // namespace
}  // namespace tarn::testing
