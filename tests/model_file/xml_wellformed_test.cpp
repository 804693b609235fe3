/*
 * Holds the fast check IsWellFormedXml() and the expat-based CheckWithExpat() to the same
 * verdicts, so that neither can drift from the other unnoticed. Every text goes through
 * ExpectVerdict(), which asks both. Two tables cover the rules one at a time, and many refused
 * texts differ from an accepted one by a single character or byte. The remaining tests build their
 * texts in loops: very large ones to expose costs that grow with size, and short ones of every
 * length to reach each alignment of the fast check's wide reads.
 */
#include "model_file/xml_wellformed.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn::testing {
namespace {

struct Case {
  const char* label;
  // A std::string can hold zero bytes; the cases with such bytes pass their length, because a bare
  // literal would end at the first one.
  std::string text;
};

// Each case breaks or bends one rule; the fast check and expat must both give the verdict.
void ExpectVerdict(const Case& c, bool well_formed) {
  // Texts of 100 bytes or more are shown by label only, so a failure in the generated cases does
  // not print hundreds of thousands of bytes.
  const std::string shown = c.text.size() < 100 ? ": " + ::testing::PrintToString(c.text) : "";
  // Two separate expectations: when one fails the other still runs, and the "(expat)" suffix shows
  // which checker disagrees.
  EXPECT_EQ(IsWellFormedXml(c.text), well_formed) << c.label << shown;
  EXPECT_EQ(CheckWithExpat(c.text).accepted, well_formed) << c.label << shown << " (expat)";
}

TEST(XmlWellFormed, AcceptsWhatXmlAllows) {
  // Many entries sit on the last value that is still allowed. The character references touch both
  // ends of the ranges XML permits: U+D7FF and U+E000 enclose the surrogates, U+FFFD is the last
  // before the two forbidden codes, and U+10FFFF is the end of Unicode. In <!--->--> the comment
  // holds "->", as the dashes of the opening cannot also close it. In the CDATA case the first
  // bracket of the final ]]]> is content, whereas the same run is refused in plain text.
  const Case cases[] = {
      {"empty root", "<r/>"},
      {"full declaration", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><r/>)"},
      {"declaration with spaces and single quotes", "<?xml version = '1.0'\n?>\n<r/>"},
      {"any version and encoding name", R"(<?xml version="2.0" encoding="x-Any_1.2"?><r/>)"},
      {"standalone without encoding", R"(<?xml version="1.0" standalone='no'?><r/>)"},
      {"byte order mark before the declaration", "\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>"},
      {"misc around the root", "<?a b?>\n<!-- c -->\t<r/>\r\n<?d?><!---->\n"},
      {"targets that only start with xml", "<?xml-stylesheet href='a'?><r><?xmlx?></r>"},
      {"document type naming the root", "<!-- c -->\n<!DOCTYPE  r >\n<?p?><r/>"},
      {"document type naming another element", "<!DOCTYPE x><r/>"},
      {"quotes inside the other quotes", R"(<r a='"' b="'"/>)"},
      {"white space around = and before the end", "<r a\n=\t\"1\"\r\nb = '2' ></r\n>"},
      {"the five entities", R"(<r a="&amp;&lt;&gt;&quot;&apos;">&amp;&lt;&gt;&quot;&apos;</r>)"},
      {"character references at the edges",
       "<r a='&#9;&#xA;&#13;'>&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;&#0000065;</r>"},
      {"upper-case hex digits", "<r>&#xFfFd;</r>"},
      {"markup in CDATA", "<r><![CDATA[<a> &b; ]] ]>]]]></r>"},
      {"]] and ]> in text", "<r>]] ]>]</r>"},
      {"> in text and values", "<r a='>'>></r>"},
      {"colons anywhere in names", "<:a:b :c='1' d:='2'></:a:b>"},
      {"letters, digits, combining marks and extenders beyond ASCII",
       "<\xC3\xA9\xC2\xB7\xCC\x80\xD9\xA0 \xE4\xB8\x80\xE3\x80\x85='1'/>"},
      {"hangul and ideographs", "<\xEA\xB0\x80\xE9\xBE\xA5/>"},
      {"characters beyond the BMP in text and values",
       "<r a='\xF0\x90\x80\x80'>\xF4\x8F\xBF\xBF\xEF\xBF\xBD\x7F</r>"},
      {"U+FEFF inside", "<r>\xEF\xBB\xBF</r>"},
      {"comments with single dashes", "<r><!-- - a-b --><!--->--></r>"},
      {"nested elements", "<a><b><c/>x</b><b></b></a>"},
  };
  // A failed expectation does not stop the loop, so one run reports each entry that is judged
  // wrongly.
  for (const Case& c : cases) ExpectVerdict(c, true);
}

TEST(XmlWellFormed, RefusesWhatXmlForbids) {
  // These are the counterparts just past the limits: &#xD800;, &#xFFFE; and &#x110000; are refused
  // where their neighbours above pass. The same edges return as raw UTF-8: F4 8F BF BF is U+10FFFF
  // and passes, while F4 90 80 80 would be 0x100000 + 0x10000 = U+110000. C0 80 spells U+0000 in
  // two bytes, a longer form than needed, which UTF-8 forbids. A document type with an internal
  // subset or an external identifier is refused as well, although XML itself permits it. The
  // backslash in "<?\?>" keeps the compiler from seeing a trigraph.
  const Case cases[] = {
      {"nothing", ""},
      {"white space only", " \n"},
      {"declaration only", R"(<?xml version="1.0"?>)"},
      {"two roots", "<a/><b/>"},
      {"text after the root", "<r/>x"},
      {"reference after the root", "<r/>&amp;"},
      {"text before the root", "x<r/>"},
      {"CDATA outside the root", "<![CDATA[x]]><r/>"},
      {"unclosed root", "<r>"},
      {"declaration after white space", " <?xml version=\"1.0\"?><r/>"},
      {"declaration after a comment", "<!----><?xml version=\"1.0\"?><r/>"},
      {"declaration in the root", "<r><?xml version=\"1.0\"?></r>"},
      {"declaration after the root", "<r/><?xml version=\"1.0\"?>"},
      {"two declarations", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><r/>"},
      {"declaration in upper case", "<?XML version=\"1.0\"?><r/>"},
      {"xml target in mixed case", "<r><?Xml a?></r>"},
      {"declaration without version", "<?xml?><r/>"},
      {"declaration without version but encoding", "<?xml encoding=\"UTF-8\"?><r/>"},
      {"standalone before encoding",
       R"(<?xml version="1.0" standalone="no" encoding="UTF-8"?><r/>)"},
      {"standalone in upper case", R"(<?xml version="1.0" standalone="YES"?><r/>)"},
      {"empty encoding", R"(<?xml version="1.0" encoding=""?><r/>)"},
      {"encoding starting with a digit", R"(<?xml version="1.0" encoding="8bit"?><r/>)"},
      {"unknown pseudo-attribute", R"(<?xml version="1.0" other="x"?><r/>)"},
      {"pseudo-attributes not apart", R"(<?xml version="1.0"encoding="UTF-8"?><r/>)"},
      {"quotes that do not match", R"(<?xml version="1.0'?><r/>)"},
      {"space in a version", R"(<?xml version="1 0"?><r/>)"},
      {"non-ASCII in the declaration", "<?xml version=\"1.0\"\xC2\xA0?><r/>"},
      {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF<r/>"},
      {"zero bytes after <", std::string("<\0r\0/\0>\0", 8)},
      {"UTF-16 byte order mark", std::string("\xFE\xFF\0<\0r\0/\0>", 10)},
      {"internal subset", "<!DOCTYPE r []><r/>"},
      {"external DTD", "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>"},
      {"public identifier", "<!DOCTYPE r PUBLIC \"p\" \"r.dtd\"><r/>"},
      {"doctype in lower case", "<!doctype r><r/>"},
      {"doctype without space", "<!DOCTYPEr><r/>"},
      {"doctype name starting with a digit", "<!DOCTYPE 1r><r/>"},
      {"two doctypes", "<!DOCTYPE r><!DOCTYPE r><r/>"},
      {"doctype after the root", "<r/><!DOCTYPE r>"},
      {"comment in the doctype", "<!DOCTYPE r <!---->><r/>"},
      {"processing instruction without a target", "<?\?><r/>"},
      {"space before the target", "<? p?><r/>"},
      {"target not followed by space", "<?p?x?><r/>"},
      {"unclosed processing instruction", "<r><?p </r>"},
      {"-- in a comment", "<r><!-- a -- b --></r>"},
      {"comment ending in --->", "<r><!-- a ---></r>"},
      {"comment <!-->", "<r><!--></r>"},
      {"unclosed comment", "<r><!-- </r>"},
      {"CDATA in lower case", "<r><![cdata[x]]></r>"},
      {"unclosed CDATA", "<r><![CDATA[x</r>"},
      {"<! of nothing known", "<r><!x></r>"},
      {"]]> in text", "<r>a]]>b</r>"},
      {"]]]> in text", "<r>]]]></r>"},
      {"reference to NUL", "<r>&#0;</r>"},
      {"reference to a control character", "<r a='&#x1F;'/>"},
      {"reference to a surrogate", "<r>&#xD800;</r>"},
      {"reference to U+FFFE", "<r>&#xFFFE;</r>"},
      {"reference to U+FFFF", "<r>&#65535;</r>"},
      {"reference beyond U+10FFFF", "<r>&#x110000;</r>"},
      {"reference with a huge number", "<r>&#99999999999999999999999999999999;</r>"},
      {"upper-case X in a reference", "<r>&#X41;</r>"},
      {"reference without digits", "<r>&#;&#x;</r>"},
      {"reference without ;", "<r>&#65</r>"},
      {"undeclared entity", "<r>&nbsp;</r>"},
      {"entity in upper case", "<r>&AMP;</r>"},
      {"bare &", "<r>R&D</r>"},
      {"& in a value", "<r a='&'/>"},
      {"predefined entity without ;", "<r>&amp</r>"},
      {"duplicate attribute", "<r a='1' b='2' a='3'/>"},
      {"attributes not apart", "<r a='1'b='2'/>"},
      {"attribute without value", "<r a/>"},
      {"unquoted value", "<r a=1/>"},
      {"< in a value", "<r a='<'/>"},
      {"unclosed value", "<r a='1/>"},
      {"space inside />", "<r/ >"},
      {"space before the end tag's name", "<r></ r>"},
      {"name starting with a digit", "<1a/>"},
      {"name starting with -", "<-a/>"},
      {"attribute name starting with .", "<r .a='1'/>"},
      {"name starting with a combining mark", "<\xCC\x80/>"},
      {"name starting with an Arabic-Indic digit", "<\xD9\xA0/>"},
      // expat names no character beyond the Basic Multilingual Plane, and only the letters XML
      // listed before its fifth edition.
      {"name with a character beyond the BMP", "<a\xF0\x90\x80\x80/>"},
      {"name with a multiplication sign", "<a\xC3\x97/>"},
      {"name with a character the fifth edition added", "<a\xE2\xB0\x80/>"},
      {"mismatched end tag", "<a><b></a></b>"},
      {"end tag with a longer name", "<a></ab>"},
      {"extra end tag", "<a></a></a>"},
      {"missing end tag", "<a><b></a>"},
      {"control character in text", "<r>\x01</r>"},
      {"control character in a value", "<r a='\x1F'/>"},
      {"control character in a comment", "<r><!--\x08--></r>"},
      {"control character in a processing instruction", "<r><?p \x0B?></r>"},
      {"NUL in text", std::string("<r>\0</r>", 8)},
      {"UTF-8 of a surrogate", "<r>\xED\xA0\x80</r>"},
      {"U+FFFE", "<r>\xEF\xBF\xBE</r>"},
      {"U+FFFF in a value", "<r a='\xEF\xBF\xBF'/>"},
      {"overlong two bytes", "<r>\xC0\x80</r>"},
      {"overlong three bytes", "<r>\xE0\x80\x80</r>"},
      {"overlong four bytes", "<r>\xF0\x80\x80\x80</r>"},
      {"beyond U+10FFFF", "<r>\xF4\x90\x80\x80</r>"},
      {"lead byte 0xF5", "<r>\xF5\x80\x80\x80</r>"},
      {"lone continuation byte", "<r>\x80</r>"},
      {"sequence cut short inside", "<r>\xE4\xB8</r>"},
      {"sequence cut short at the end", "<r/>\xE4"},
  };
  for (const Case& c : cases) ExpectVerdict(c, false);
}

// Duplicates among many attributes are found without comparing every pair, and deep nesting
// needs no recursion.
TEST(XmlWellFormed, HandlesManyAttributesAndDeepNesting) {
  // The tag is left open so that each case can add its own ending: a plain close, or one more
  // attribute first.
  std::string many = "<r";
  for (int i = 0; i < 100000; ++i) many += " a" + std::to_string(i) + "=''";
  ExpectVerdict({"100,000 attributes", many + "/>"}, true);
  // Repeating the last name and then the first puts the two equal names next to each other and
  // then as far apart as possible, so a search that covers only nearby attributes would fail.
  // Comparing every pair would take about 5,000,000,000 comparisons.
  ExpectVerdict({"100,000 attributes, the last one twice", many + " a99999=''/>"}, false);
  ExpectVerdict({"100,000 attributes, the first one twice", many + " a0=''/>"}, false);

  // A checker that called itself for each element would need 100,000 nested calls here and could
  // run out of stack.
  constexpr int kDepth = 100000;
  std::string deep;
  for (int i = 0; i < kDepth; ++i) deep += "<e>";
  // All elements have the same name, so each end tag matches whichever element is open; the
  // finished text is 3 * 100,000 + 4 * 100,000 = 700,000 bytes long.
  for (int i = 0; i < kDepth; ++i) deep += "</e>";
  ExpectVerdict({"nesting 100,000 deep", deep}, true);
  deep.replace(deep.size() / 2 + 1, 1, "f");
  ExpectVerdict({"nesting 100,000 deep with a wrong end tag", deep}, false);
}

// The loops read four bytes at a time up to the text's last '<', and names compare as words:
// runs and names of every length past those widths, near the end of the text or not, must be
// read as byte by byte.
TEST(XmlWellFormed, ReadsRunsAndNamesOfEveryLength) {
  // Lengths 0 to 39 leave each remainder of a division by four ten times, so a run ends at every
  // position within a four-byte read, after no full read as well as after several.
  for (std::size_t n = 0; n < 40; ++n) {
    const std::string run(n, 'x');
    ExpectVerdict({"name", "<a" + run + "/>"}, true);
    ExpectVerdict({"value", "<a b='" + run + "'/>"}, true);
    ExpectVerdict({"text", "<a>" + run + "</a>"}, true);
    // The blanks stand inside the tag and the line breaks after the root, so both places where
    // white space is skipped see every length, including none.
    ExpectVerdict({"white space", "<a" + std::string(n, ' ') + "/>" + std::string(n, '\n')}, true);
    // The forbidden byte comes right after the run, so its place within a wide read shifts with n;
    // a loop that tested only some of the four bytes would let it through for certain lengths.
    ExpectVerdict({"name with a bad byte", "<a" + run + "\x01/>"}, false);
    ExpectVerdict({"value with a bad byte", "<a b='" + run + "\x01'/>"}, false);
    ExpectVerdict({"text with a bad byte", "<a>" + run + "\x01</a>"}, false);
    // The text stops in the middle of a construct, with no closing quote, tag or bracket to end
    // the loop. The checker must stop at the end of the text by itself and refuse what it has.
    ExpectVerdict({"value cut short", "<a b='" + run}, false);
    ExpectVerdict({"text cut short", "<a>" + run}, false);
    ExpectVerdict({"name cut short", "<a" + run}, false);
  }
  // Names of 1 to 20 bytes cover comparisons shorter than a word, exactly as long as one, and made
  // of several words with a remainder.
  for (std::size_t n = 1; n <= 20; ++n) {
    const std::string name(n, 'n');
    // White space after the root changes no verdict, but 20 spaces leave room for a wide read past
    // the name, while the empty tail puts the name close to the end of the text.
    for (const std::string& tail : {std::string(), std::string(20, ' ')}) {
      ExpectVerdict({"end tag", "<" + name + "></" + name + ">" + tail}, true);
      // One name is a prefix of the other in this case and the next, so comparing only the shorter
      // length would wrongly accept them. For n = 1 the texts are <n></nn> and <nn></n>.
      ExpectVerdict({"longer end tag", "<" + name + "></" + name + "n>" + tail}, false);
      ExpectVerdict({"shorter end tag", "<" + name + "n></" + name + ">" + tail}, false);
      ExpectVerdict({"same attribute twice", "<r " + name + "='' " + name + "=''/>" + tail}, false);
      // The differing byte visits every position, so a comparison that skips any byte of a word or
      // of the remainder is caught. For n = 3 the other name is mnn, nmn and then nnm.
      for (std::size_t i = 0; i < n; ++i) {
        std::string other = name;
        other[i] = 'm';
        ExpectVerdict({"end tag one byte off", "<" + name + "></" + other + ">" + tail}, false);
        // The same pair of unequal names now has to be accepted, since attributes may differ by a
        // single byte. Together with the end tag case, this catches a comparison that is wrong in
        // either direction.
        ExpectVerdict({"attributes one byte apart", "<r " + name + "='' " + other + "=''/>" + tail},
                      true);
      }
    }
  }
}

}  // namespace
}  // namespace tarn::testing
