#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#if defined(__GNUC__)
#define TARN_PRINTF_FORMAT(a, b) __attribute__((format(printf, a, b)))
#else
#define TARN_PRINTF_FORMAT(a, b)
#endif

namespace tarn {

// printf-style formatting for messages (%s, %d). Not for reals: see FormatFixed.
std::string StrPrintf(const char* format, ...) TARN_PRINTF_FORMAT(1, 2);

// "%f" in the C locale: six decimals, a point as separator, whatever the process locale is.
std::string FormatFixed(double value, int decimals = 6);
void AppendFixed(std::string& out, double value, int decimals = 6);

// "%.*g" in the C locale.
std::string FormatGeneral(double value, int precision);
std::string FormatG15(double value);

// The number a text begins with, as "%lf" reads it: leading white space skipped, anything after
// the number ignored; nothing when the text does not begin with a number.
// `length`, when given, receives how many characters were read.
std::optional<double> ParseNumberPrefix(std::string_view text, std::size_t* length = nullptr);
// A text that is one number as ParseNumberPrefix reads it, with nothing but white space (space,
// tab, CR, LF) around it.
std::optional<double> ParseReal(std::string_view text);

// Shortest text that reads back to the same double, with a point as separator.
std::string FormatShortest(double value);

// Appends `text` with every control character replaced by a space: C0, DEL and, read as UTF-8,
// the C1 controls U+0080..U+009F. Other bytes, whether UTF-8 or not, are kept as they are.
void AppendWithoutControls(std::string& out, std::string_view text);

// Appends `text` as XML character data or an attribute value: markup characters escaped, and
// bytes that are not well-formed UTF-8 or characters XML cannot carry as U+FFFD, so that the
// document always parses.
void AppendXmlEscaped(std::string& out, std::string_view text);

// The local date and time now, or nothing when it cannot be computed.
std::optional<std::tm> LocalTimeNow();

}  // namespace tarn
