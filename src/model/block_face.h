#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

class TarnComponent;

// How a face's texts and picture share the room inside a block.
enum class FaceLayout : std::uint8_t {
  kNone,      // the caption alone
  kText,      // the texts as lines, centred
  kFraction,  // texts[0] over texts[1], a bar between
  kTriangle,  // a triangle pointing at the output, texts[0] inside it
  kPicture,   // the picture, the texts as lines below it
  kScreen,    // a small screen showing the picture as its trace, the texts as lines below it
};

// A point of a face's picture: x from 0 (left) to 1 (right), y from 0 (top) to 1 (bottom) of the
// room the picture gets.
struct FacePoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const FacePoint&, const FacePoint&) = default;
};

// One stroke of a picture; an axis is drawn faint, so that the curve on it reads first.
struct FacePath {
  std::vector<FacePoint> points;
  bool axis = false;
  friend bool operator==(const FacePath&, const FacePath&) = default;
};

// What one block shows inside its rectangle, as its settings stand.
struct BlockFace {
  FaceLayout layout = FaceLayout::kNone;
  std::vector<std::string> texts;
  // The description's picture, or `own_picture` when the block's settings draw it.
  const std::vector<FacePath>* picture = nullptr;
  std::vector<FacePath> own_picture;
  // The picture's height to its width.
  float aspect = 0.6f;
  // Beside each input, by position ("+", "−"); empty for none.
  std::vector<std::string> input_marks;

  const std::vector<FacePath>& Picture() const {
    static const std::vector<FacePath> kNoPicture;
    if (!own_picture.empty()) return own_picture;
    return picture != nullptr ? *picture : kNoPicture;
  }
};

// A kind's face, described once: a layout, a fixed picture and texts, the settings shown as
// lines "name=value" (a choice by its caption), and for what these cannot say, a function that
// completes the face from the block.
struct FaceDescription {
  FaceLayout layout = FaceLayout::kNone;
  std::vector<FacePath> picture{};
  float aspect = 0.6f;
  std::vector<std::string> texts{};
  std::vector<std::string> shows{};
  void (*make)(const TarnComponent& block, BlockFace& face) = nullptr;
};

}  // namespace tarn
