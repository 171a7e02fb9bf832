// The kind of display the program runs on.
#pragma once

namespace bramble {

/// Monochrome, black-and-white or colour: chooses the colour scheme and the cursor shapes.
enum class DisplayType { kMonochrome, kBlackAndWhite, kColour };

/// The video mode number the display type corresponds to on the PC (7, 2 or 3).
constexpr int videoModeOf(DisplayType type) {
  return type == DisplayType::kMonochrome ? 7 : type == DisplayType::kBlackAndWhite ? 2 : 3;
}

}  // namespace bramble
