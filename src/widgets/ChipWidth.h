#pragma once

class QPushButton;

namespace ChipWidth {

// A chip's side padding in the theme's style sheet.
inline constexpr int kPadding = 10;

// A chip's label turns bold when it is selected, which its size hint does not know: gives the
// button the width of its bold label plus the chip's padding on each side (`padding`, as in its
// style sheet) and its border. `pixelSize` is the chip's font size when its style sheet sets one
// (0: the button's own font).
void reserveBoldLabel(QPushButton* button, int pixelSize = 0, int padding = 12);

} // namespace ChipWidth
