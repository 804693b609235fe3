#include "draw/svg_writer.h"

#include <gtest/gtest.h>

namespace tarn::testing {
namespace {

const std::string kLabelFamily = "SimSun, 宋体, Noto Serif CJK SC, WenQuanYi Micro Hei, sans-serif";

// The one element of a document written from a single item (after the background).
std::string OnlyItem(const DisplayList& list) {
  const std::string svg = DisplayListToSvg(list, 100, 80);
  const std::string background = "fill=\"#ffffff\"/>\n";
  const auto begin = svg.find(background) + background.size();
  return svg.substr(begin, svg.rfind("</svg>") - begin);
}

TEST(SvgWriter, WholeDocument) {
  DisplayList list;
  list.Rectangle({60, 50, 348, 243}, kBlack, kWhite);
  list.Polyline({{60, 146}, {156, 146}}, kRed);
  list.Text("0.000s", {30, 247, 90, 261}, kTextCenter | kTextBottom, FontRole::Label);
  EXPECT_EQ(DisplayListToSvg(list, 408, 293),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"408\" "
            "height=\"293\" viewBox=\"0 0 408 293\" shape-rendering=\"crispEdges\">\n"
            "<rect x=\"0\" y=\"0\" width=\"408\" height=\"293\" fill=\"#ffffff\"/>\n"
            // The outline on the last pixels inside, lines through pixel centres.
            "<rect x=\"60.5\" y=\"50.5\" width=\"287\" height=\"192\" fill=\"#ffffff\" "
            "stroke=\"#000000\" stroke-width=\"1\"/>\n"
            "<polyline points=\"60.5,146.5 156.5,146.5\" fill=\"none\" stroke=\"#ff0000\" "
            "stroke-width=\"1\"/>\n"
            "<clipPath id=\"clip0\"><rect x=\"30\" y=\"233\" width=\"60\" height=\"42\"/>"
            "</clipPath>\n"
            "<text x=\"60\" y=\"258\" font-family=\"" +
                kLabelFamily +
                "\" font-size=\"12px\" text-anchor=\"middle\" fill=\"#000000\" "
                "xml:space=\"preserve\" clip-path=\"url(#clip0)\">0.000s</text>\n"
                "</svg>\n");
}

TEST(SvgWriter, TextsSitInTheirBoxesAsOnScreen) {
  struct Case {
    std::uint32_t flags;
    const char* x;
    const char* y;  // baseline: ascent 11 below the line's top; a line is 14 high
    const char* anchor;
  };
  const Case cases[] = {
      {kTextLeft, "10", "31", "start"},
      {kTextCenter, "60", "31", "middle"},
      {kTextRight, "110", "31", "end"},
      {kTextRight | kTextVCenter, "110", "31", "end"},  // needs a single line
      {kTextCenter | kTextBottom, "60", "31", "middle"},
      {kTextSingleLine | kTextVCenter, "10", "44", "start"},
      {kTextSingleLine | kTextBottom | kTextRight, "110", "57", "end"},
  };
  for (const auto& c : cases) {
    DisplayList list;
    list.Text("x", {10, 20, 110, 60}, c.flags, FontRole::Label);
    const std::string text = OnlyItem(list);
    const std::string expected = std::string("<text x=\"") + c.x + "\" y=\"" + c.y + "\"";
    EXPECT_NE(text.find(expected), std::string::npos) << c.flags << "\n" << text;
    EXPECT_NE(text.find(std::string("text-anchor=\"") + c.anchor + "\""), std::string::npos)
        << c.flags;
  }
}

TEST(SvgWriter, DefaultFontUnclippedTextAndEmptyItems) {
  DisplayList list;
  list.Text("没有仿真数据", {10, 10, 10, 10}, kTextNoClip, FontRole::Default);
  EXPECT_EQ(OnlyItem(list),
            "<text x=\"10\" y=\"21\" font-family=\"Noto Sans CJK SC, WenQuanYi Micro Hei, "
            "sans-serif\" font-size=\"12px\" text-anchor=\"start\" fill=\"#000000\" "
            "xml:space=\"preserve\">没有仿真数据</text>\n");

  // Nothing to draw: a clipped text in a box without width, a rectangle without area, a
  // polyline without points.
  DisplayList empty;
  empty.Text("gone", {50, 10, 40, 20}, kTextLeft, FontRole::Label);
  empty.Rectangle({60, 50, 60, 90}, kBlack, kWhite);
  empty.Rectangle({60, 50, 10, 90}, kBlack, kWhite);
  empty.Polyline({}, kRed);
  EXPECT_EQ(OnlyItem(empty), "");
  // A negative surface size is no size at all.
  EXPECT_NE(DisplayListToSvg(empty, -5, 3).find("width=\"0\" height=\"3\" viewBox=\"0 0 0 3\""),
            std::string::npos);
}

TEST(SvgWriter, TextIsEscapedAndAlwaysWellFormedUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"a<b>&\"'c", "a&lt;b&gt;&amp;&quot;&apos;c"},
      {"曲线 1\t2", "曲线 1\t2"},
      {"Sum.y,\nK.v", "Sum.y,\nK.v"},
      {"\x01x\x7f", fffd + "x\x7f"},
      {"\xff", fffd},
      {"\xC0\xAF", fffd + fffd},             // overlong '/'
      {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate
      {"\xEF\xBF\xBE", fffd + fffd + fffd},  // U+FFFE
      {"ab\xE4\xB8", "ab" + fffd + fffd},    // cut short
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
  };
  for (const auto& [text, escaped] : cases) {
    DisplayList list;
    list.Text(text, {0, 0, 10, 10}, kTextNoClip, FontRole::Label);
    const std::string item = OnlyItem(list);
    const auto begin = item.find('>') + 1;
    EXPECT_EQ(item.substr(begin, item.rfind("</text>") - begin), escaped) << text;
  }
}

// A picture of a whole list: what it draws, captions wider than their boxes included, and a
// margin, anywhere in the plane.
TEST(SvgWriter, PictureAreaHoldsEverythingDrawn) {
  EXPECT_EQ(DisplayListBounds(DisplayList{}), (Rect{}));
  DisplayList list;
  list.Rectangle({-5000, 40, -4900, 160}, kBlue, kWhite);
  list.Polyline({{-4895, 100}, {300, 100}, {300, 70}}, kBlue);
  // Centred on the block; 22 characters at 7 pixels are wider than the 140-pixel box.
  list.Text("a_rather_long_name_012", {-5020, 161, -4880, 171}, kTextCenter | kTextNoClip,
            FontRole::Default);
  // Clipped to its box, whatever its length.
  list.Text("label that is clipped", {302, 65, 310, 75}, kTextVCenter, FontRole::Label);
  EXPECT_EQ(DisplayListBounds(list), (Rect{-5027, 40, 310, 175}));
  EXPECT_EQ(PictureArea(list), (Rect{-5037, 30, 320, 185}));

  DisplayList wide;
  wide.Text("正弦信号源(12)", {0, 0, 40, 10}, kTextCenter | kTextNoClip, FontRole::Default);
  EXPECT_EQ(DisplayListBounds(wide), (Rect{-24, 0, 64, 14}));  // 5 CJK characters and 4 others

  const std::string svg = DisplayListToSvg(list, PictureArea(list));
  EXPECT_NE(svg.find("width=\"5357\" height=\"155\" viewBox=\"-5037 30 5357 155\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<rect x=\"-5037\" y=\"30\" width=\"5357\" height=\"155\" "
                     "fill=\"#ffffff\"/>"),
            std::string::npos);
}

}  // namespace
}  // namespace tarn::testing
