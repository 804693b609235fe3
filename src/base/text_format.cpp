/*
 * Converts numbers to and from text through std::to_chars and std::from_chars, which ignore the
 * process locale, whereas StrPrintf goes through vsnprintf, which follows it. ParseReal trims its
 * text, then requires that the number ParseNumberPrefix finds fill what is left. The two cleaning
 * functions append to the caller's string, and the XML one advances by the length XmlCharLength
 * reports. No state is kept between calls.
 */
#include "text_format.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <system_error>
#include <vector>

namespace tarn {

namespace {

// Length of the UTF-8 sequence at the start of `text` that XML 1.0 may carry, or 0.
std::size_t XmlCharLength(std::string_view text) {
  // The text must not be empty, since the lead byte is read unchecked; AppendXmlEscaped's loop
  // condition ensures that.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
  // 80..BF are continuation bytes, C0 and C1 could only start overlong forms, and F5 upwards would
  // exceed U+10FFFF.
  if (lead < 0xC2 || lead > 0xF4) return 0;
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  // The shift leaves the lead byte's payload bits: for E2 82 AC the mask is 0x0F, and the code
  // grows from 0x2 to 0x82 to 0x20AC.
  char32_t code = lead & (0x7Fu >> length);
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // `least` rejects overlong forms: E0 80 80 decodes to 0, below the 0x800 that three bytes must
  // reach.
  if (code < least || surrogate || code > 0x10FFFF || code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

}  // namespace

std::string StrPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass consumes its argument list, so it gets a copy and the writing pass keeps
  // `args`.
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (size > 0) {
    // vsnprintf also writes a terminating null, so the string is one longer until it is trimmed.
    // An empty result or a formatting error returns an empty string.
    out.resize(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(size));
  }
  va_end(args);
  return out;
}

void AppendFixed(std::string& out, double value, int decimals) {
  // Large enough for DBL_MAX in fixed notation with its decimals.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  out.append(buffer, result.ptr);
}

std::string FormatFixed(double value, int decimals) {
  std::string out;
  AppendFixed(out, value, decimals);
  return out;
}

std::string FormatGeneral(double value, int precision) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  return std::string(buffer, result.ptr);
}

std::string FormatG15(double value) {
  return FormatGeneral(value, 15);
}

std::optional<double> ParseNumberPrefix(std::string_view text, std::size_t* length) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  // from_chars takes no leading plus, so it is skipped here; without the check after it, "+-5"
  // would read as -5.
  if (i < text.size() && text[i] == '+') {
    ++i;
    if (i < text.size() && text[i] == '-') return std::nullopt;
  }
  double value = 0;
  const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (result.ptr == text.data() + i) return std::nullopt;
  // Counted from the start of `text`, so skipped white space and a plus are included: " +1.5x"
  // gives 5.
  if (length != nullptr) *length = static_cast<std::size_t>(result.ptr - text.data());
  if (result.ec == std::errc::result_out_of_range) {
    // Like "%lf": the nearest double, an infinity or a zero.
    const std::string_view number(text.data() + i,
                                  static_cast<std::size_t>(result.ptr - text.data() - i));
    const auto e = number.find_first_of("eE");
    // from_chars leaves `value` unchanged when out of range, so the exponent's sign picks the
    // result: "1e-400" gives 0 and "-1e999" minus infinity.
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return number.front() == '-' ? -magnitude : magnitude;
  }
  return value;
}

std::optional<double> ParseReal(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  std::size_t length = 0;
  const auto value = ParseNumberPrefix(text, &length);
  // "12 34" stops after 2 of its 5 characters and is refused.
  if (!value || length != text.size()) return std::nullopt;
  return value;
}

std::string FormatShortest(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

void AppendWithoutControls(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A C1 control is C2 followed by 80..9F. C2 never continues a sequence, so that pair is the
    // character wherever it stands; a lone byte 80..9F belongs to another character.
    if (byte == 0xC2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      out += ' ';
      // Skips the second byte too, so the pair becomes a single space.
      ++i;
    } else {
      out += byte < 0x20 || byte == 0x7F ? ' ' : text[i];
    }
  }
}

std::optional<std::tm> LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  if (localtime_s(&local, &now) != 0) return std::nullopt;
#else
  if (localtime_r(&now, &local) == nullptr) return std::nullopt;
#endif
  return local;
}

void AppendXmlEscaped(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = XmlCharLength(text);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Only one byte is dropped, so reading resumes at the next possible lead: E2 82 41 gives two
      // U+FFFD and then "A".
      text.remove_prefix(1);
      continue;
    }
    switch (text[0]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
}

}  // namespace tarn
