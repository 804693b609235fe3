#include "xml_access.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <expat.h>
#include <iconv.h>

#include "atomic_file_writer.h"
#include "base/text_format.h"
#include "xml_wellformed.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarn {

namespace {

// Strips the four white space characters of XML, whatever the locale. The result is a view into
// the same buffer, and is empty for text that is all blank.
std::string_view Trim(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The whole text must be one decimal number in range: " +12 " gives 12, while "12x" and
// "2147483648" give nothing.
std::optional<std::int32_t> ParseInt32(std::string_view text) {
  text = Trim(text);
  // std::from_chars accepts a leading minus but no plus, so the plus is taken off here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::vector<Point>> ParsePoints(std::string_view text) {
  std::vector<Point> points;
  const auto coordinate = [](std::string_view part) -> std::optional<std::int32_t> {
    // Digits only, as the writer has them: no white space or sign of plus inside the list.
    if (part.empty() || part.find_first_not_of("-0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    const std::optional<std::int32_t> value = ParseInt32(part);
    if (!value || *value < -kMaxCoordinate || *value > kMaxCoordinate) return std::nullopt;
    return value;
  };
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t space = std::min(text.find(' ', at), text.size());
    const std::string_view point = text.substr(at, space - at);
    const std::size_t comma = point.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto x = coordinate(point.substr(0, comma));
    const auto y = coordinate(point.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    points.push_back({*x, *y});
    at = space + 1;
  }
  return points;
}

std::string PointsText(const std::vector<Point>& points) {
  std::string text;
  for (const Point& p : points) {
    if (!text.empty()) text += ' ';
    text += std::to_string(p.x) + ',' + std::to_string(p.y);
  }
  return text;
}

// Accepts the two words in any case, or else a number, where anything but zero counts as true:
// "TRUE" and "2" are true, "0" is false.
std::optional<bool> ParseFlag(std::string_view text) {
  text = Trim(text);
  if (EqualsIgnoringCase(text, "true")) return true;
  if (EqualsIgnoringCase(text, "false")) return false;
  if (const auto number = ParseReal(text)) return *number != 0;
  return std::nullopt;
}

namespace {

// "（第 L 行，第 C 列）" for a byte offset into UTF-8 text. Columns count characters; CR LF, CR and
// LF each end a line, as XML readers count them.
std::string PositionText(std::string_view text, std::size_t offset) {
  // An offset behind the end is pulled back to it, so the loop never reads past the text.
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < offset && text[i + 1] == '\n') ++i;
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      // Continuation bytes (10xxxxxx) do not count, so a character of three bytes moves the column
      // by one.
      ++column;
    }
  }
  return "（第 " + std::to_string(line) + " 行，第 " + std::to_string(column) + " 列）";
}

// Length of the well-formed UTF-8 sequence `text` starts with, or 0; `code` gets its value.
std::size_t Utf8Sequence(std::string_view text, char32_t& code) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  // Only the second byte has a range that depends on the lead byte. The tighter limits below shut
  // out overlong forms after E0 and F0, surrogates after ED, and values above U+10FFFF after F4;
  // leads C0 and C1 could only begin overlong forms.
  unsigned low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
  // four bytes. E4 B8 AD starts with 4, becomes 0x138 with the second byte and 0x4E2D with the
  // third.
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  return length;
}

// Wider than an XML name, since it only serves the error messages: "#" lets a character reference
// be walked as one word, and any byte from 0x80 up passes as part of a non-ASCII name.
bool IsNameByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
         c == ':' || c == '#' || (static_cast<unsigned char>(c) & 0x80) != 0;
}

std::string_view NameAt(std::string_view text, std::size_t offset) {
  std::size_t end = offset;
  while (end < text.size() && IsNameByte(text[end])) ++end;
  return text.substr(offset, end - offset);
}

// What expat's "invalid token" found at `offset`, where it can be told; `offset` moves to the
// start of what is wrong when expat stopped behind it.
std::string InvalidTokenDetail(std::string_view text, std::size_t& offset) {
  const std::string_view rest = text.substr(offset);
  if (!rest.empty()) {
    char32_t code = 0;
    // A damaged byte is reported before anything else is tried, as the checks further down look at
    // markup and would blame the wrong thing.
    if (Utf8Sequence(rest, code) == 0) {
      return StrPrintf("无效的 UTF-8 字节 0x%02X", static_cast<unsigned char>(rest[0]));
    }
    if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE ||
        code == 0xFFFF) {
      return StrPrintf("不允许的字符 U+%04X", static_cast<unsigned>(code));
    }
  }
  // The offset lies inside a comment when the last comment opening before it has no closing behind
  // it. Expat stops behind the two dashes, hence the step back by two.
  const std::string_view before = text.substr(0, offset);
  const std::size_t comment = before.rfind("<!--");
  const std::size_t comment_end = before.rfind("-->");
  if (before.ends_with("--") && comment != std::string_view::npos &&
      (comment_end == std::string_view::npos || comment_end < comment)) {
    offset -= 2;
    return "注释中不能有 “--”";
  }
  // Walks back over the name to see whether an ampersand stands before it. For "&b c" expat stops
  // at the space, and the offset moves from there back to the ampersand.
  std::size_t start = offset;
  while (start > 0 && IsNameByte(text[start - 1])) --start;
  if (start > 0 && text[start - 1] == '&') {
    offset = start - 1;
    return "“&” 之后不是实体引用（“&” 本身要写作 &amp;）";
  }
  if (rest.starts_with('<')) return "此处不能有 “<”（属性值和文本中要写作 &lt;）";
  return {};
}

// The first reference to an entity other than the five predefined ones, from `offset` to the end
// of the tag there (expat names the tag when the reference is in an attribute value); `offset`
// moves to it.
std::string UndefinedEntity(std::string_view text, std::size_t& offset) {
  static constexpr std::string_view kPredefined[] = {"amp", "lt", "gt", "quot", "apos"};
  for (std::size_t i = offset; i < text.size() && text[i] != '>'; ++i) {
    if (text[i] != '&') continue;
    const std::string_view name = NameAt(text, i + 1);
    // Character references, and ampersands with no name or no semicolon, are passed over, as they
    // are not undefined entities. The size test comes before the last one so that a name at the
    // very end of the text is not read past.
    if (name.empty() || name.front() == '#' || i + 1 + name.size() >= text.size() ||
        text[i + 1 + name.size()] != ';') {
      continue;
    }
    if (std::find(std::begin(kPredefined), std::end(kPredefined), name) == std::end(kPredefined)) {
      offset = i;
      return "“&" + std::string(name) + ";”";
    }
  }
  return {};
}

// expat's reason in the user interface's language; codes added after this list keep expat's.
std::string ExpatErrorText(XML_Error code) {
  switch (code) {
    case XML_ERROR_NO_MEMORY:
      return "内存不足";
    case XML_ERROR_SYNTAX:
      return "语法错误";
    case XML_ERROR_NO_ELEMENTS:
      return "没有找到元素";
    case XML_ERROR_INVALID_TOKEN:
      return "格式不正确（无效的记号）";
    case XML_ERROR_UNCLOSED_TOKEN:
      return "记号没有结束";
    case XML_ERROR_PARTIAL_CHAR:
      return "字符不完整";
    case XML_ERROR_TAG_MISMATCH:
      return "结束标记与开始标记不匹配";
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
      return "属性重复";
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
      return "根元素之后有多余的内容";
    case XML_ERROR_PARAM_ENTITY_REF:
      return "不允许的参数实体引用";
    case XML_ERROR_UNDEFINED_ENTITY:
      return "未定义的实体";
    case XML_ERROR_RECURSIVE_ENTITY_REF:
      return "递归的实体引用";
    case XML_ERROR_ASYNC_ENTITY:
      return "实体的开始与结束不在同一层";
    case XML_ERROR_BAD_CHAR_REF:
      return "引用了无效的字符";
    case XML_ERROR_BINARY_ENTITY_REF:
      return "引用了二进制实体";
    case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
      return "属性中引用了外部实体";
    case XML_ERROR_MISPLACED_XML_PI:
      return "XML 声明或处理指令的位置不对";
    case XML_ERROR_UNKNOWN_ENCODING:
      return "未知的编码";
    case XML_ERROR_INCORRECT_ENCODING:
      return "XML 声明中的编码不正确";
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
      return "CDATA 段没有结束";
    case XML_ERROR_EXTERNAL_ENTITY_HANDLING:
      return "处理外部实体引用时出错";
    case XML_ERROR_NOT_STANDALONE:
      return "文档不是独立的";
    case XML_ERROR_UNEXPECTED_STATE:
      return "解析器处于意外的状态";
    case XML_ERROR_ENTITY_DECLARED_IN_PE:
      return "实体在参数实体中声明";
    case XML_ERROR_UNBOUND_PREFIX:
      return "未绑定的命名空间前缀";
    case XML_ERROR_UNDECLARING_PREFIX:
      return "不能取消命名空间前缀的声明";
    case XML_ERROR_INCOMPLETE_PE:
      return "参数实体不完整";
    case XML_ERROR_XML_DECL:
      return "XML 声明格式不正确";
    case XML_ERROR_TEXT_DECL:
      return "文本声明格式不正确";
    case XML_ERROR_PUBLICID:
      return "公共标识符中有不允许的字符";
    case XML_ERROR_RESERVED_PREFIX_XML:
      return "保留的前缀 xml 不能取消声明或绑定到别的命名空间";
    case XML_ERROR_RESERVED_PREFIX_XMLNS:
      return "保留的前缀 xmlns 不能声明或取消声明";
    case XML_ERROR_RESERVED_NAMESPACE_URI:
      return "前缀不能绑定到保留的命名空间";
    case XML_ERROR_AMPLIFICATION_LIMIT_BREACH:
      return "实体展开过大";
    default:
      return XML_ErrorString(code);
  }
}

// offset is a copy that the helpers may move, so PositionText must run after them to point at the
// start of what is wrong. An empty detail leaves just the general reason.
std::string ExpatReason(XML_Error code, std::string_view text, std::size_t offset) {
  std::string detail;
  switch (code) {
    case XML_ERROR_INVALID_TOKEN:
      detail = InvalidTokenDetail(text, offset);
      break;
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
      detail = "属性 " + std::string(NameAt(text, offset)) + " 出现了两次";
      break;
    case XML_ERROR_UNDEFINED_ENTITY:
      detail = UndefinedEntity(text, offset);
      break;
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
      detail = "根元素之后不能再有元素或文本";
      break;
    case XML_ERROR_MISPLACED_XML_PI:
      detail = "XML 声明只能写在文件的最开头";
      break;
    default:
      break;
  }
  std::string reason = ExpatErrorText(code);
  if (!detail.empty()) reason += "：" + detail;
  return reason + PositionText(text, offset);
}

// Whether UTF-8 `text` is a well-formed XML document, which pugixml does not fully check. The
// fast check decides; expat, slower, only says why and where when a file is refused.
Status CheckWellFormed(std::string_view text) {
  std::size_t stopped_at = 0;
  if (IsWellFormedXml(text, &stopped_at)) return {};
  const ExpatVerdict verdict = CheckWithExpat(text);
  if (verdict.accepted) {
    return Status::Failure("文件不是格式正确的 XML" + PositionText(text, stopped_at));
  }
  if (verdict.doctype_refused) {
    return Status::Failure("不接受带外部 DTD 或内部子集的文档类型声明（DOCTYPE）" +
                           PositionText(text, verdict.offset));
  }
  if (verdict.error == XML_ERROR_NO_MEMORY) return Status::Failure("内存不足");
  return Status::Failure(ExpatReason(static_cast<XML_Error>(verdict.error), text, verdict.offset));
}

// The encoding named in the XML declaration `text` starts with, and where its name stands; an
// empty name when there is none or the declaration is malformed (expat then says why).
struct DeclaredEncoding {
  // A view into the searched text, valid only as long as that buffer is. The offset counts from
  // the start of the same text, so both must be used with it.
  std::string_view name;
  std::size_t offset = 0;
};

DeclaredEncoding FindDeclaredEncoding(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // The white space after the fifth character matters: a processing instruction whose name merely
  // begins with xml is not a declaration.
  if (!text.starts_with("<?xml") || text.size() < 6 || !is_space(text[5])) return {};
  const std::string_view declaration = text.substr(0, text.find("?>"));
  for (std::size_t at = declaration.find("encoding"); at != std::string_view::npos;
       at = declaration.find("encoding", at + 1)) {
    // The word can also turn up inside another word or value; only one that follows white space
    // and is followed by an equals sign is taken as the attribute.
    if (!is_space(declaration[at - 1])) continue;
    // Steps over the eight letters of "encoding". In a declaration with version="1.0" and then
    // encoding="GBK", single spaces between, the word is at 20, the equals sign at 28, the quote
    // at 29, and the result is GBK with offset 30.
    std::size_t i = at + 8;
    while (i < declaration.size() && is_space(declaration[i])) ++i;
    if (i >= declaration.size() || declaration[i] != '=') continue;
    ++i;
    while (i < declaration.size() && is_space(declaration[i])) ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
    // Looks for the same kind of quote that opened the value.
    const std::size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos) return {};
    const std::string_view name = declaration.substr(i + 1, close - i - 1);
    // EncName of the XML grammar; anything else is for expat to refuse, never a name for iconv.
    const bool valid =
        !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
        std::all_of(name.begin(), name.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        });
    if (!valid) return {};
    return {name, i + 1};
  }
  return {};
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The name iconv reads an encoding by when, whichever of its names `name` is, every markup
// character in it is the ASCII byte it looks like; null otherwise. Elsewhere (UTF-7's "+ADw-",
// EBCDIC, the escapes of ISO-2022) a file could hide markup from grep and other tools.
const char* AsciiMarkupEncoding(std::string_view name) {
  // The name iconv reads each by, then the names it goes by (as iconv and IANA give them).
  static constexpr struct {
    const char* iconv_name;
    std::string_view names;
  } kFamilies[] = {
      {"ASCII", "US-ASCII ASCII ANSI_X3.4-1968 ANSI_X3.4-1986 ISO646-US US IBM367 CP367 csASCII"},
      {"GBK", "GBK"},
      {"CP936", "MS936"},
      {"GB2312", "GB2312 EUC-CN EUCCN csGB2312"},
      {"GB18030", "GB18030"},
      {"BIG5", "Big5 Big-5 Big-Five BigFive CN-Big5 csBig5"},
      {"BIG5-HKSCS", "Big5-HKSCS Big5HKSCS"},
      {"SHIFT_JIS", "Shift_JIS Shift-JIS SJIS MS_Kanji csShiftJIS"},
      {"CP932", "Windows-31J MS932"},
      {"EUC-JP", "EUC-JP EUCJP"},
      {"EUC-KR", "EUC-KR EUCKR csEUCKR"},
      {"CP949", "UHC MSCP949"},
      {"KOI8-R", "KOI8-R csKOI8R"},
      {"KOI8-U", "KOI8-U"},
      {"ISO-8859-1", "IBM819 CP819"},
      {"CP1250", "MS-EE"},
      {"CP1251", "MS-CYRL"},
      {"CP1252", "MS-ANSI"},
      {"CP1253", "MS-GREEK"},
      {"CP1254", "MS-TURK"},
      {"CP1255", "MS-HEBR"},
      {"CP1256", "MS-ARAB"},
      {"CP1257", "WINBALTRIM"},
  };
  for (const auto& family : kFamilies) {
    for (std::string_view names = family.names; !names.empty();) {
      const std::size_t space = std::min(names.find(' '), names.size());
      if (EqualsIgnoringCase(name, names.substr(0, space))) return family.iconv_name;
      names.remove_prefix(std::min(space + 1, names.size()));
    }
  }
  // The number after one of `prefixes`, when the rest of `name` is exactly that number.
  const auto numbered = [&](std::initializer_list<std::string_view> prefixes) -> int {
    for (const std::string_view prefix : prefixes) {
      if (!StartsWithIgnoringCase(name, prefix)) continue;
      const std::string_view digits = name.substr(prefix.size());
      int number = 0;
      const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      if (!digits.empty() && digits[0] != '0' && result.ec == std::errc() &&
          result.ptr == digits.data() + digits.size()) {
        return number;
      }
    }
    return 0;
  };
  // The parts of ISO 8859 (there is no 12), by number and as Latin-1 to Latin-10.
  static constexpr const char* kIso8859[] = {
      nullptr,      "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-5",
      "ISO-8859-6", "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11",
      nullptr,      "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16"};
  static constexpr int kLatin[] = {0, 1, 2, 3, 4, 9, 10, 13, 14, 15, 16};
  if (const int part = numbered({"ISO-8859-", "ISO8859-", "ISO_8859-", "ISO8859"});
      part > 0 && part <= 16) {
    return kIso8859[part];
  }
  if (const int latin = numbered({"Latin-", "Latin", "L"}); latin > 0 && latin <= 10) {
    return kIso8859[kLatin[latin]];
  }
  // Windows code pages, as windows-1252 or CP1252.
  static constexpr struct {
    int number;
    const char* iconv_name;
  } kCodePages[] = {{874, "CP874"},   {932, "CP932"},   {936, "CP936"},   {949, "CP949"},
                    {950, "CP950"},   {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"},
                    {1253, "CP1253"}, {1254, "CP1254"}, {1255, "CP1255"}, {1256, "CP1256"},
                    {1257, "CP1257"}, {1258, "CP1258"}};
  const int page = numbered({"windows-", "CP"});
  for (const auto& entry : kCodePages) {
    if (entry.number == page) return entry.iconv_name;
  }
  return nullptr;
}

// Why a file in `encoding`, known but not one of the above, is not read.
std::string NotAsciiMarkup(std::string_view encoding) {
  return "不支持的编码：“" + std::string(encoding) +
         "”：只接受标记字符（<、>、& 等）即 ASCII 字符的编码";
}

// Converts `input` from `encoding` (by `iconv_name` when iconv knows it so) to UTF-8 with iconv.
// A failure says why, naming the place in the file where the conversion stopped.
Status ConvertToUtf8(const std::string& encoding, std::string_view input, std::string& output,
                     const std::string& where_unknown, const char* iconv_name = nullptr) {
  const iconv_t converter =
      iconv_open("UTF-8", iconv_name != nullptr ? iconv_name : encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return Status::Failure("不支持的编码：“" + encoding + "”" + where_unknown);
  }
  output.assign(input.size() + input.size() / 2 + 16, '\0');
  char* in = const_cast<char*>(input.data());  // iconv does not write to its input
  std::size_t in_left = input.size();
  std::size_t done = 0;
  // Converts the input, or with `flush` ends any shift state; 0 or the errno that stopped it.
  const auto run = [&](bool flush) {
    for (;;) {
      char* out = output.data() + done;
      std::size_t out_left = output.size() - done;
      const std::size_t result = flush ? iconv(converter, nullptr, nullptr, &out, &out_left)
                                       : iconv(converter, &in, &in_left, &out, &out_left);
      const int code = result == static_cast<std::size_t>(-1) ? errno : 0;
      done = output.size() - out_left;
      if (code != E2BIG) return code;
      output.resize(output.size() * 2);
    }
  };
  int failure = run(false);
  if (failure == 0) failure = run(true);
  iconv_close(converter);
  output.resize(done);
  if (failure == 0) return {};
  const std::string what = failure == EILSEQ && in_left > 0
                               ? StrPrintf("字节 0x%02X", static_cast<unsigned char>(*in))
                               : std::string("末尾的字符不完整");
  return Status::Failure("文件内容不是有效的 " + encoding + " 编码：" + what +
                         PositionText(output, output.size()));
}

// The UTF-8 text of a document in whichever encoding its start and its declaration name: the
// input itself when it is UTF-8, otherwise the conversion, kept in `storage`.
Status DecodeToUtf8(std::string_view bytes, std::string& storage, std::string_view& utf8) {
  struct Start {
    std::string_view bytes;
    const char* encoding;
    std::size_t byte_order_mark;
  };
  // Byte order marks, then how "<?" begins a file without one.
  static constexpr Start kStarts[] = {
      {std::string_view("\xEF\xBB\xBF", 3), "UTF-8", 3},
      {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32BE", 4},
      {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32LE", 4},
      {std::string_view("\xFE\xFF", 2), "UTF-16BE", 2},
      {std::string_view("\xFF\xFE", 2), "UTF-16LE", 2},
      {std::string_view("\x00\x00\x00<", 4), "UTF-32BE", 0},
      {std::string_view("<\x00\x00\x00", 4), "UTF-32LE", 0},
      {std::string_view("\x00<\x00?", 4), "UTF-16BE", 0},
      {std::string_view("<\x00?\x00", 4), "UTF-16LE", 0},
  };
  // "<?xm" in EBCDIC: refused by the name it declares, read in its commonest code page.
  if (bytes.starts_with("\x4C\x6F\xA7\x94")) {
    const std::size_t end = bytes.find("\x6F\x6E");  // "?>"
    std::string declaration;
    // What converts is enough to find the declared name.
    (void)ConvertToUtf8("IBM037", bytes.substr(0, end == std::string_view::npos ? end : end + 2),
                        declaration, "");
    const DeclaredEncoding declared = FindDeclaredEncoding(declaration);
    return Status::Failure(NotAsciiMarkup(declared.name.empty() ? "EBCDIC" : declared.name) +
                           PositionText(declaration, declared.offset));
  }
  const Start* start = nullptr;
  for (const Start& candidate : kStarts) {
    if (bytes.starts_with(candidate.bytes)) {
      start = &candidate;
      break;
    }
  }
  const auto is_utf8 = [](std::string_view name) {
    return EqualsIgnoringCase(name, "UTF-8") || EqualsIgnoringCase(name, "UTF8");
  };
  const auto is_wide = [](std::string_view name) {
    for (const char* prefix : {"UTF-16", "UTF-32", "UCS-2", "UCS-4", "ISO-10646-UCS-", "UNICODE"}) {
      if (StartsWithIgnoringCase(name, prefix)) return true;
    }
    return false;
  };
  const auto mismatch = [&](std::string_view text, const DeclaredEncoding& declared,
                            const std::string& actual) {
    return Status::Failure("声明的编码 “" + std::string(declared.name) + "” 与文件" + actual +
                           "不符" + PositionText(text, declared.offset));
  };

  if (start == nullptr || std::string_view(start->encoding) == "UTF-8") {
    const std::string_view body = bytes.substr(start == nullptr ? 0 : start->byte_order_mark);
    const DeclaredEncoding declared = FindDeclaredEncoding(body);
    if (declared.name.empty() || is_utf8(declared.name)) {
      utf8 = body;
      return {};
    }
    if (start != nullptr) return mismatch(body, declared, "开头的 UTF-8 字节顺序标记");
    if (is_wide(declared.name)) return mismatch(body, declared, "开头的字节");
    const std::string name(declared.name);
    const std::string where = PositionText(body, declared.offset);
    const char* iconv_name = AsciiMarkupEncoding(name);
    if (iconv_name == nullptr) {
      // One iconv does not know at all is unsupported without more ado.
      const iconv_t known = iconv_open("UTF-8", name.c_str());
      if (known != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(known);
        return Status::Failure(NotAsciiMarkup(name) + where);
      }
    }
    if (Status converted = ConvertToUtf8(name, body, storage, where, iconv_name); !converted) {
      return converted;
    }
    utf8 = storage;
    return {};
  }

  const std::string family = start->encoding;
  if (Status converted = ConvertToUtf8(family, bytes.substr(start->byte_order_mark), storage, "");
      !converted) {
    return converted;
  }
  utf8 = storage;
  const DeclaredEncoding declared = FindDeclaredEncoding(utf8);
  if (declared.name.empty()) return {};
  const std::string_view width = std::string_view(family).substr(0, 6);  // UTF-16 or UTF-32
  const bool fits = EqualsIgnoringCase(declared.name, width) ||
                    EqualsIgnoringCase(declared.name, family) ||
                    (width == "UTF-16" && (EqualsIgnoringCase(declared.name, "UCS-2") ||
                                           EqualsIgnoringCase(declared.name, "ISO-10646-UCS-2"))) ||
                    (width == "UTF-32" && (EqualsIgnoringCase(declared.name, "UCS-4") ||
                                           EqualsIgnoringCase(declared.name, "ISO-10646-UCS-4")));
  if (!fits) return mismatch(utf8, declared, "的编码 " + family + " ");
  return {};
}

}  // namespace

// Returns string literals, so there is nothing to free. A status not listed falls through to the
// general text at the end.
const char* ParseStatusText(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_ok:
      return "没有错误";
    case pugi::status_file_not_found:
      return "找不到文件";
    case pugi::status_io_error:
      return "读取文件出错";
    case pugi::status_out_of_memory:
      return "内存不足";
    case pugi::status_internal_error:
      return "解析器内部错误";
    case pugi::status_unrecognized_tag:
      return "无法识别的标记";
    case pugi::status_bad_pi:
      return "处理指令或 XML 声明有误";
    case pugi::status_bad_comment:
      return "注释有误";
    case pugi::status_bad_cdata:
      return "CDATA 段有误";
    case pugi::status_bad_doctype:
      return "文档类型声明（DOCTYPE）有误";
    case pugi::status_bad_pcdata:
      return "元素中的文本有误";
    case pugi::status_bad_start_element:
      return "开始标记有误";
    case pugi::status_bad_attribute:
      return "属性有误";
    case pugi::status_bad_end_element:
      return "结束标记有误";
    case pugi::status_end_element_mismatch:
      return "结束标记与开始标记不匹配";
    case pugi::status_append_invalid_root:
      return "无法在此处加入节点";
    case pugi::status_no_document_element:
      return "没有根元素";
  }
  return "无法解析的 XML";
}

Status ParseXml(pugi::xml_document& document, std::string_view text) {
  std::string decoded;
  std::string_view utf8;
  if (Status decoding = DecodeToUtf8(text, decoded, utf8); !decoding) return decoding;
  if (Status checked = CheckWellFormed(utf8); !checked) return checked;
  // The text is UTF-8 now, whatever its declaration still says.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  const pugi::xml_parse_result result =
      document.load_buffer(utf8.data(), utf8.size(), options, pugi::encoding_utf8);
  if (result) return {};
  const std::size_t offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
  return Status::Failure(ParseStatusText(result.status) + PositionText(utf8, offset));
}

// Searches the descendants of root depth first, without root itself, and gives an empty node when
// none matches. The type test comes first because other nodes, such as processing instructions,
// have names too.
pugi::xml_node FindFirstElement(const pugi::xml_node& root, const char* name) {
  return root.find_node([name](const pugi::xml_node& node) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
  });
}

// Joins the text and CDATA of all levels below the node in document order; comments add nothing.
std::string TextContent(const pugi::xml_node& node) {
  struct Collector : pugi::xml_tree_walker {
    std::string text;
    bool for_each(pugi::xml_node& n) override {
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
      return true;
    }
  } collector;
  // traverse is not const; the copy is only another handle to the same node, not a second tree.
  pugi::xml_node copy = node;
  copy.traverse(collector);
  return collector.text;
}

namespace {

// Collects the output with every carriage return written as a reference: pugixml escapes those
// in attribute values but writes them raw in element text, where a reader turns them into line
// feeds. Raw ones come from element text only, as comments, processing instructions and CDATA
// that tarn writes never hold one.
class CarriageReturnEscaper : public pugi::xml_writer {
 public:
  // Keeps a reference, so the string must outlive the writer.
  explicit CarriageReturnEscaper(std::string& out) : out_(out) {}
  void write(const void* data, std::size_t size) override {
    std::string_view chunk(static_cast<const char*>(data), size);
    // pugixml hands over the output in pieces. The character sought is a single byte and cannot be
    // split between two of them, so nothing has to be remembered from one call to the next.
    for (std::size_t at = chunk.find('\r'); at != std::string_view::npos; at = chunk.find('\r')) {
      out_.append(chunk.substr(0, at)).append("&#13;");
      chunk.remove_prefix(at + 1);
    }
    out_.append(chunk);
  }

 private:
  std::string& out_;
};

}  // namespace

// The flag for no declaration only stops pugixml from adding one by itself; a declaration node in
// the document is still written. The output has no byte order mark.
std::string SaveXmlToString(const pugi::xml_document& document) {
  std::string text;
  CarriageReturnEscaper writer(text);
  document.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration,
                pugi::encoding_utf8);
  return text;
}

Status WriteFileAtomically(const std::string& path, std::string_view data, WrittenFile kind) {
  AtomicFileWriter writer(path, kind);
  if (writer.Open() && writer.Write(data) && writer.Commit()) return {};
  if (writer.reason().empty()) (void)writer.Prepare();  // a failed write says why here
  return Status::Failure(writer.reason());
}

}  // namespace tarn
