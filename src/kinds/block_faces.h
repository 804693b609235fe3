#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/block_face.h"
#include "model/tarn_component.h"

namespace tarn {

// The face of `block` as its settings stand now: its kind's, or for a block of a user library
// its function's name.
BlockFace FaceOf(const TarnComponent& block);

// A number as a face shows it, in seven characters at most where it can: the shortest exact text
// when it is that short, otherwise four significant digits ("0.3333", "1.235e8"), or three with
// an exponent ("-1.23e-4").
std::string FaceNumber(double value);
// A polynomial from its coefficients, highest power first, compact: "s²+0.5s+4", "-2s³+1"; with
// `falling`, the powers are 0, -1, -2, ... of `variable`: "1-0.5z⁻¹". Zero terms are left out
// (all zero: "0").
std::string FacePolynomial(std::span<const double> coefficients, std::string_view variable,
                           bool falling = false);
// The last part of a path, after any '/' or '\'.
std::string FaceFileName(const std::string& path);

// Pictures the kinds share. Waves fill their room; a characteristic is given by points of the
// square [-1, 1]² (y up) and drawn on faint axes through 0.
std::vector<FacePath> SineWavePicture(float phase);
std::vector<FacePath> CharacteristicPicture(std::vector<std::vector<FacePoint>> curves);
// A function of time given by points in [0, 1]² (y up), 0 near the bottom. Every stroke is an
// item of the drawing, and an item costs a paint more than its points do: pictures keep to few.
std::vector<FacePath> SignalPicture(std::vector<std::vector<FacePoint>> curves);
std::vector<FacePath> ClockPicture();
std::vector<FacePath> ChirpPicture();
// A step, faint, and the ramp that follows it.
std::vector<FacePath> RateLimiterPicture();
// A table's points as a characteristic, scaled to fill the square; nothing for a table that
// draws no line (fewer than two finite points, or no spread).
std::vector<FacePath> TablePicture(const std::vector<double>& x, const std::vector<double>& y);
// A monitor's trace: a step response that settles.
FacePath DampedWave();
FacePath LissajousCurve();

}  // namespace tarn
