/*
 * Works out what a block shows on its face: short texts for settings, numbers and polynomials, and
 * small pictures made of paths. FaceOf starts from the description of the block's kind, appends
 * the settings to be shown and lets the kind's own make function finish the face. The picture
 * functions compute curves in handy coordinates with y upwards, and CharacteristicPicture or
 * SignalPicture flips and scales them to a face running from 0 to 1; the simpler shapes are
 * computed in face coordinates directly.
 */
#include "block_faces.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <variant>

#include "base/text_format.h"
#include "builtin_component.h"

namespace tarn {

namespace {

// "1.5e+08" as "1.5e8", "2e-05" as "2e-5".
std::string BareExponent(std::string text) {
  const std::size_t e = text.find('e');
  // Plain numbers as well as "inf" and "nan" hold no 'e' and pass unchanged.
  if (e == std::string::npos) return text;
  std::string exponent = text.substr(e + 1);
  const bool negative = !exponent.empty() && exponent[0] == '-';
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
  // The limit of size() - 1 keeps one digit of an all-zero exponent: "00" becomes "0", not an
  // empty text. For an empty exponent it wraps to the largest value and the erase does nothing.
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return text.substr(0, e + 1) + (negative ? "-" : "") + exponent;
}

// Three significant digits with an exponent, trailing zeros of the mantissa dropped.
std::string Scientific(double value) {
  char buffer[32];
  // -0.00012345 gives "-1.23e-04" here and "-1.23e-4" in the end. FaceNumber returns infinities
  // and NaN before calling this, so the 'e' searched for below is there.
  std::snprintf(buffer, sizeof buffer, "%.2e", value);
  std::string text = buffer;
  const std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    // "1.50" becomes "1.5", while "2.00" becomes "2." and still has its point to lose.
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  return BareExponent(mantissa + text.substr(e));
}

// The most characters FaceNumber accepts before it tries a shorter form; the result of Scientific
// is taken even when longer.
constexpr std::size_t kShortNumber = 7;

// Takes only '-' and the digits, which is all that std::to_string makes of an integer; another
// character would index outside the table.
const char* Superscript(char digit) {
  static constexpr const char* kDigits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  return digit == '-' ? "⁻" : kDigits[digit - '0'];
}

std::string ShownSetting(const SettingDescription& setting, const SettingValue& value) {
  switch (setting.type) {
    case SettingType::kChoice:
      for (const SettingChoice& choice : setting.choices) {
        if (choice.id == std::get<std::string>(value)) return choice.caption;
      }
      // An id that none of the choices has is shown as it is.
      return std::get<std::string>(value);
    case SettingType::kNumber:
    case SettingType::kInteger:
      return setting.name + "=" + FaceNumber(std::get<double>(value));
    case SettingType::kPath:
      return FaceFileName(std::get<std::string>(value));
    case SettingType::kText:
      return std::get<std::string>(value);
    default:
      return setting.name + "=" + FormatSetting(setting.type, value);
  }
}

}  // namespace

// Tries the shortest exact text, then four digits, then Scientific, and takes the first that is
// short enough. Lengths are compared after BareExponent, so padding in the exponent does not
// count.
std::string FaceNumber(double value) {
  std::string shortest = BareExponent(FormatShortest(value));
  if (shortest.size() <= kShortNumber || !std::isfinite(value)) return shortest;
  std::string general = BareExponent(FormatGeneral(value, 4));
  return general.size() <= kShortNumber ? general : Scientific(value);
}

std::string FacePolynomial(std::span<const double> coefficients, std::string_view variable,
                           bool falling) {
  std::string text;
  const auto n = static_cast<std::int64_t>(coefficients.size());
  for (std::int64_t i = 0; i < n; ++i) {
    const double c = coefficients[static_cast<std::size_t>(i)];
    if (c == 0) continue;
    // Coefficients 1, -2, 3 of s have the powers 2, 1, 0 and give "s²-2s+3"; falling, in z, they
    // have 0, -1, -2 and give "1-2z⁻¹+3z⁻²".
    const std::int64_t power = falling ? -i : n - 1 - i;
    const bool negative = std::signbit(c);
    if (negative) {
      text += "-";
    } else if (!text.empty()) {
      text += "+";
    }
    const double magnitude = std::abs(c);
    // A factor of 1 is left out before the variable but must stand when it is the constant term.
    if (magnitude != 1 || power == 0) text += FaceNumber(magnitude);
    if (power == 0) continue;
    text += variable;
    if (power == 1) continue;
    for (const char digit : std::to_string(power)) text += Superscript(digit);
  }
  return text.empty() ? "0" : text;
}

// Either kind of slash separates. A path ending in one gives an empty text, which FaceOf leaves
// out.
std::string FaceFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<FacePath> SineWavePicture(float phase) {
  constexpr int kPoints = 21;
  FacePath wave;
  for (int i = 0; i < kPoints; ++i) {
    // Dividing by kPoints - 1 puts the last point at exactly 1, so the wave spans one whole
    // period; phase is in radians.
    const float x = static_cast<float>(i) / (kPoints - 1);
    wave.points.push_back({x, 0.5f - 0.5f * std::sin(2 * std::numbers::pi_v<float> * x + phase)});
  }
  return {std::move(wave)};
}

std::vector<FacePath> CharacteristicPicture(std::vector<std::vector<FacePoint>> curves) {
  // Both axes in one stroke, back along the first to the origin.
  std::vector<FacePath> picture{{{{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}, {0.5f, 1}}, true}};
  for (auto& curve : curves) {
    // From -1..1 with y upwards to the face: (-1, 1) becomes (0, 0) and the origin (0.5, 0.5),
    // where the axes cross.
    for (FacePoint& p : curve) p = {(p.x + 1) / 2, (1 - p.y) / 2};
    picture.push_back({std::move(curve)});
  }
  return picture;
}

std::vector<FacePath> SignalPicture(std::vector<std::vector<FacePoint>> curves) {
  std::vector<FacePath> picture;
  for (auto& curve : curves) {
    // A signal of 0 lies at 0.9 and one of 1 at 0.1, which leaves a tenth of the face free above
    // and below.
    for (FacePoint& p : curve) p = {p.x, 0.9f - 0.8f * p.y};
    picture.push_back({std::move(curve)});
  }
  return picture;
}

namespace {

// `count` points of f over [0, 1].
template <class F>
std::vector<FacePoint> Sampled(int count, F f) {
  std::vector<FacePoint> points;
  // Both ends are sampled, so count must be at least 2; a single point would divide zero by zero.
  for (int i = 0; i < count; ++i) points.push_back(f(static_cast<float>(i) / (count - 1)));
  return points;
}

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

}  // namespace

std::vector<FacePath> ClockPicture() {
  // Sixteen steps make the full turn, and the seventeenth point falls on the first to close the
  // circle.
  FacePath dial{Sampled(17, [](float a) {
    return FacePoint{0.5f + 0.5f * std::cos(kTwoPi * a), 0.5f + 0.5f * std::sin(kTwoPi * a)};
  })};
  return {std::move(dial), {{{0.5f, 0.15f}, {0.5f, 0.5f}, {0.75f, 0.6f}}}};
}

std::vector<FacePath> ChirpPicture() {
  return SignalPicture({Sampled(31, [](float t) {
    // The phase is t + 2.5t² turns, so the frequency, 1 + 5t, climbs from 1 to 6 across the
    // picture.
    return FacePoint{t, 0.5f + 0.5f * std::sin(kTwoPi * (t + 2.5f * t * t))};
  })});
}

std::vector<FacePath> RateLimiterPicture() {
  std::vector<FacePath> picture = SignalPicture(
      {{{0, 0}, {0.2f, 0}, {0.2f, 1}, {1, 1}}, {{0, 0}, {0.2f, 0}, {0.7f, 1}, {1, 1}}});
  // SignalPicture keeps the order of the curves, so this marks the step as an axis and leaves the
  // ramp that follows it as a curve.
  picture[0].axis = true;
  return picture;
}

std::vector<FacePath> TablePicture(const std::vector<double>& x, const std::vector<double>& y) {
  // Surplus values of the longer list are ignored.
  const std::size_t n = std::min(x.size(), y.size());
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return {};
    x0 = std::min(x0, x[i]);
    x1 = std::max(x1, x[i]);
    y0 = std::min(y0, y[i]);
    y1 = std::max(y1, y[i]);
  }
  // A single point, or points all at one x, have no width to scale by; the division by x1 - x0
  // below relies on this return.
  if (n < 2 || !(x1 > x0)) return {};
  // A flat table draws its line across the middle.
  const double dy = y1 > y0 ? y1 - y0 : 1;
  // With dy 1 and ym half a unit below, a flat table scales to 2 * 0.5 - 1 = 0, the middle.
  const double ym = y1 > y0 ? y0 : y0 - 0.5;
  std::vector<FacePoint> curve;
  // Beyond the table the ends hold.
  curve.push_back({-1, static_cast<float>(2 * (y[0] - ym) / dy - 1) * 0.8f});
  // The table fills -0.8 to 0.8, leaving room for the held ends: x of 0, 10, 20 become -0.8, 0,
  // 0.8.
  for (std::size_t i = 0; i < n; ++i) {
    curve.push_back({static_cast<float>((2 * (x[i] - x0) / (x1 - x0) - 1) * 0.8),
                     static_cast<float>((2 * (y[i] - ym) / dy - 1) * 0.8)});
  }
  curve.push_back({1, curve.back().y});
  return CharacteristicPicture({std::move(curve)});
}

FacePath DampedWave() {
  return {Sampled(17, [](float t) {
    // The cosine makes one and a half swings around the level 0.1 while the exponential damps
    // them; the curve starts at 0.5.
    return FacePoint{t, 0.5f - 0.4f * (1 - std::exp(-4 * t) * std::cos(3 * kTwoPi * t / 2))};
  })};
}

FacePath LissajousCurve() {
  return {Sampled(25, [](float a) {
    // y swings twice for each swing of x, which draws a closed figure of eight.
    return FacePoint{0.5f + 0.45f * std::sin(kTwoPi * a), 0.5f + 0.45f * std::sin(2 * kTwoPi * a)};
  })};
}

BlockFace FaceOf(const TarnComponent& block) {
  BlockFace face;
  const auto* builtin = dynamic_cast<const BuiltinComponent*>(&block);
  const KindDescription* kind = builtin != nullptr ? builtin->Description() : nullptr;
  // A block that is not built in, or has no description, shows its function name, or the default
  // face if that is empty too.
  if (kind == nullptr) {
    if (!block.function_name.empty()) {
      face.layout = FaceLayout::kText;
      face.texts = {block.function_name};
    }
    return face;
  }
  const FaceDescription& description = kind->face;
  face.layout = description.layout;
  // The face points into the description rather than copying the picture, so the description must
  // outlive it.
  face.picture = &description.picture;
  face.aspect = description.aspect;
  face.texts = description.texts;
  for (const std::string& name : description.shows) {
    const SettingDescription* setting = FindSetting(*kind, name);
    // A name that matches no setting, or a setting that cannot be read, is passed over.
    if (setting == nullptr || setting->get == nullptr) continue;
    std::string shown = ShownSetting(*setting, setting->get(block));
    if (!shown.empty()) face.texts.push_back(std::move(shown));
  }
  // Runs last, so make finds the texts and picture already set and can add to or replace them.
  if (description.make != nullptr) description.make(block, face);
  return face;
}

}  // namespace tarn
