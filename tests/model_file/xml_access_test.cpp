/*
 * Checks the conversions from text to numbers and flags, the XML parser's messages and accepted
 * encodings, and the replacing of a file in one step. The first two work on literal text in
 * memory. The write tests each use a temporary folder, and two of them fork a child that saves
 * while the parent waits and then inspects what is left on disk. A child's own test results would
 * not reach the parent, so they judge by folder listings, file sizes and exit codes.
 */
#include "model_file/xml_access.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

TEST(TextConversions, AcceptWhatFilesHold) {
  EXPECT_EQ(ParseInt32("-17"), -17);
  EXPECT_EQ(ParseInt32(" 42 "), 42);
  EXPECT_EQ(ParseInt32("+5"), 5);
  // A failed conversion gives an empty optional rather than 0. 99999999999 is refused because it
  // exceeds 2147483647; it is not clamped.
  for (const char* bad : {"", "1.5", "12abc", "99999999999", "x"}) {
    EXPECT_FALSE(ParseInt32(bad)) << bad;
  }
  EXPECT_EQ(ParseReal("0.01"), 0.01);
  EXPECT_EQ(ParseReal("1e-07"), 1e-7);
  EXPECT_EQ(ParseReal("-2.5E3"), -2500);
  EXPECT_EQ(ParseReal("5e-324"), 5e-324);
  // Unlike the integers, a real beyond the range of a double is taken, as infinity.
  EXPECT_EQ(ParseReal("1e400"), std::numeric_limits<double>::infinity());
  // 0.0 == -0.0 holds, so this row accepts either sign of zero.
  EXPECT_EQ(ParseReal("-1e-400"), 0.0);
  EXPECT_EQ(ParseReal("-inf"), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*ParseReal("nan")));
  for (const char* bad : {"", "1,5", "abc", "1.0x", "--1"}) EXPECT_FALSE(ParseReal(bad)) << bad;
  // Compared with true instead of using EXPECT_TRUE, because an optional holding false also
  // converts to true. An empty result fails the comparison as well.
  for (const char* yes : {"true", "TRUE", "True", "-1", "1"}) EXPECT_EQ(ParseFlag(yes), true);
  for (const char* no : {"false", "FaLsE", "0"}) EXPECT_EQ(ParseFlag(no), false);
  EXPECT_FALSE(ParseFlag("yes"));
}

// The user interface is in Chinese: no parser status reaches it in pugixml's English words.
TEST(ParseStatusText, EveryStatusHasItsOwnChineseText) {
  std::set<std::string> texts;
  // Relies on pugixml's statuses being consecutive, with these two as the first and the last.
  for (int code = pugi::status_ok; code <= pugi::status_no_document_element; ++code) {
    const auto status = static_cast<pugi::xml_parse_status>(code);
    const std::string text = ParseStatusText(status);
    pugi::xml_parse_result english;
    english.status = status;
    EXPECT_NE(text, english.description()) << code;
    // Bytes of a Chinese character in UTF-8 have the high bit set, so one such byte shows that the
    // text is not plain ASCII.
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; })) << text;
    // insert reports false when the text is already in the set, that is when two statuses share
    // one wording.
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
}

// What the well-formedness check says of a broken file is in Chinese too, with its place.
TEST(ParseXml, AFileThatIsNotWellFormedIsRefusedInChinese) {
  // Lines and columns count from 1. In "<a><b></a>" the place is the name in the closing tag, the
  // ninth character; an unclosed token is reported where it starts, and the open CDATA section at
  // column 18, just past its 17 characters.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "没有找到元素（第 1 行，第 1 列）"},
      {"<?xml version=\"1.0\"?>\n", "没有找到元素（第 2 行，第 1 列）"},
      {"<a><b></a>", "结束标记与开始标记不匹配（第 1 行，第 9 列）"},
      {"<a b='1'", "记号没有结束（第 1 行，第 1 列）"},
      {"<a>&#0;</a>", "引用了无效的字符（第 1 行，第 4 列）"},
      {"<a><![CDATA[x</a>", "CDATA 段没有结束（第 1 行，第 18 列）"},
  };
  for (const auto& c : cases) {
    pugi::xml_document document;
    const Status parsed = ParseXml(document, c.text);
    EXPECT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.message(), c.error) << c.text;
  }
}

// `text` in UTF-16 or UTF-32 (`width` 2 or 4), ASCII only.
std::string Wide(std::string_view text, std::size_t width, bool big_endian) {
  std::string out;
  for (const char c : text) {
    std::string unit(width, '\0');
    // Places the ASCII byte first for little endian and last for big endian, with zeros around it:
    // 'A' in width 2 becomes 41 00 or 00 41.
    unit[big_endian ? width - 1 : 0] = c;
    out += unit;
  }
  return out;
}

// Only encodings in which the markup characters are ASCII are read, by any of their names.
TEST(ParseXml, ReadsOnlyEncodingsWhoseMarkupIsAscii) {
  // The root holds an escaped ampersand, so reading back "&" shows that the markup was understood
  // and not merely let through.
  const auto declared = [](const std::string& name) {
    return "<?xml version=\"1.0\" encoding=\"" + name + "\"?><r a=\"x\">&amp;</r>";
  };
  const char* const accepted[] = {
      "US-ASCII",     "ascii",       "ANSI_X3.4-1968", "utf-8",       "UTF8",
      "GBK",          "cp936",       "MS936",          "windows-936", "GB2312",
      "EUC-CN",       "GB18030",     "Big5",           "BIG5-HKSCS",  "CP950",
      "windows-950",  "Shift_JIS",   "SJIS",           "MS_KANJI",    "CP932",
      "Windows-31J",  "EUC-JP",      "eucJP",          "EUC-KR",      "EUCKR",
      "CP949",        "UHC",         "windows-949",    "ISO-8859-1",  "iso8859-2",
      "ISO_8859-5",   "ISO-8859-11", "ISO_8859-13",    "ISO-8859-16", "latin1",
      "Latin-9",      "L2",          "LATIN10",        "windows-874", "CP874",
      "windows-1250", "cp1252",      "WINDOWS-1258",   "KOI8-R",      "koi8-u",
  };
  for (const char* name : accepted) {
    pugi::xml_document document;
    const Status parsed = ParseXml(document, declared(name));
    EXPECT_TRUE(parsed) << name << ": " << parsed.message();
    EXPECT_STREQ(document.document_element().child_value(), "&") << name;
  }
  // In UTF-7 and the ISO-2022 family, ASCII bytes can be part of other characters, and the EBCDIC
  // pages put "<" at another code. A search for markup bytes would go wrong in each of them.
  const char* const refused[] = {
      "UTF-7",   "utf-7",  "UTF-7-IMAP",  "IBM037",      "CP037",       "EBCDIC-US",
      "IBM1047", "IBM500", "ISO-2022-JP", "ISO-2022-KR", "ISO-2022-CN",
  };
  for (const char* name : refused) {
    pugi::xml_document document;
    const Status parsed = ParseXml(document, declared(name));
    EXPECT_FALSE(parsed) << name;
    // Column 31 is where the encoding's name begins, after the 30 characters up to and including
    // the opening quote.
    EXPECT_EQ(parsed.message(),
              "不支持的编码：“" + std::string(name) +
                  "”：只接受标记字符（<、>、& 等）即 ASCII 字符的编码（第 1 行，第 31 列）");
  }
  // UTF-16 and UTF-32 by their byte order marks, or by a declaration of theirs.
  const struct {
    const char* label;
    // Has to be a std::string because wide text is full of zero bytes. The UTF-32 marks below are
    // built with an explicit length of 4 for the same reason: a bare literal would end at its
    // first zero.
    std::string text;
  } wide[] = {
      {"UTF-16LE mark", "\xFF\xFE" + Wide(declared("UTF-16"), 2, false)},
      {"UTF-16BE mark", "\xFE\xFF" + Wide(declared("utf-16"), 2, true)},
      {"UTF-16LE declared", Wide(declared("UTF-16LE"), 2, false)},
      {"UCS-2 declared", Wide(declared("UCS-2"), 2, true)},
      {"UTF-32LE mark", std::string("\xFF\xFE\0\0", 4) + Wide(declared("UTF-32"), 4, false)},
      {"UTF-32BE mark", std::string("\0\0\xFE\xFF", 4) + Wide(declared("UTF-32BE"), 4, true)},
      {"UTF-32BE declared", Wide(declared("UTF-32"), 4, true)},
  };
  for (const auto& c : wide) {
    pugi::xml_document document;
    const Status parsed = ParseXml(document, c.text);
    EXPECT_TRUE(parsed) << c.label << ": " << parsed.message();
    EXPECT_STREQ(document.document_element().child_value(), "&") << c.label;
  }
}

TEST(AtomicWrite, ReplacesWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir.File("model.msm");
  ASSERT_TRUE(WriteFileAtomically(path, "first"));
  ASSERT_TRUE(WriteFileAtomically(path, "second"));
  EXPECT_EQ(ReadFile(path), "second");

  // A target that cannot be replaced keeps what it holds, and no temporary file stays behind.
  std::filesystem::create_directory(dir.File("folder"));
  const Status over_folder = WriteFileAtomically(dir.File("folder"), "x");
  EXPECT_FALSE(over_folder);
  EXPECT_FALSE(over_folder.message().empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
  // model.msm is a regular file, so nothing can be created beneath it.
  EXPECT_FALSE(WriteFileAtomically(dir.File("model.msm/inside"), "x"));
  EXPECT_EQ(ReadFile(path), "second");
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  // The two entries are model.msm and the folder; a forgotten temporary file would be a third.
  EXPECT_EQ(entries, 2u);
}

// However a save ends, the folder holds the old file or the new one, whole. A save killed in the
// instant between naming its file and renaming it over the old one leaves that name, which the
// next save removes: after it, nothing else is left.
TEST(AtomicWrite, AKilledSaveLeavesNothingBehind) {
  TempDir dir;
  const std::string path = dir.File("model.msm");
  // 1 MiB against 64 MiB: the sizes differ, so the size alone tells which file is in place, and
  // the large one takes long enough to write that a kill can land in the middle.
  const std::string old_text(1 << 20, 'o');
  const std::string new_text(64 << 20, 'n');
  const Status first = WriteFileAtomically(path, old_text);
  ASSERT_TRUE(first) << first.message();
  for (int moment = 0; moment < 40; ++moment) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves over and over until it is killed, so it never runs on into the rest of the
      // test.
      for (;;) (void)WriteFileAtomically(path, new_text);
    }
    // The delays run from 0.5 ms to 98 ms (500 + 39 * 2500 microseconds), to hit different points
    // of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + moment * 2500));
    kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped it can no longer touch the folder, so the listing below is stable.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const auto names = [&] {
      std::vector<std::string> found;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        found.push_back(entry.path().filename().string());
      }
      std::sort(found.begin(), found.end());
      return found;
    };
    const auto size = std::filesystem::file_size(path);
    ASSERT_TRUE(size == old_text.size() || size == new_text.size()) << size;
    // The one name a killed save may leave, holding the child's process id: for process 4321 it is
    // .model.msm.4321-0. It sorts before model.msm because "." comes before "m", hence the order
    // in the comparison below.
    const std::string killed = ".model.msm." + std::to_string(child) + "-0";
    const auto left = names();
    ASSERT_TRUE(left == std::vector<std::string>{"model.msm"} ||
                left == (std::vector<std::string>{killed, "model.msm"}))
        << "killed after moment " << moment << ": " << left.front();
    // Does two jobs: it is the next save that has to clear the leftover, and it puts the 1 MiB
    // file back for the next round.
    ASSERT_TRUE(WriteFileAtomically(path, old_text));
    ASSERT_EQ(names(), std::vector<std::string>{"model.msm"}) << "after moment " << moment;
  }
}

TEST(AtomicWrite, AFullDiskSaysWhyAndKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("model.msm");
  ASSERT_TRUE(WriteFileAtomically(path, "first"));
  // A file-size limit makes the write fail as a full disk would.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write return the error EFBIG,
    // which the message must then carry.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Status saved = WriteFileAtomically(path, std::string(5000, 'x'));
    // Leaves with _exit so that the child runs no exit handlers and no more of the test program;
    // the exit code carries the verdict to the parent.
    _exit(!saved && saved.message() == std::strerror(EFBIG) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(path), "first");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace tarn::testing
