#pragma once
// The pictures of the shared widgets, drawn with QPainter: the odometer's two glyph strips, the
// mass-flow controller and the four recording buttons.  Each is drawn once and kept.

#include <QPixmap>

namespace WidgetPictures {

constexpr int DigitWidth = 15;
constexpr int DigitHeight = 20;
constexpr int GlyphCount = 17; // 0-9, A-F, blank

// 17 glyphs stacked vertically, DigitWidth wide, GlyphCount x DigitHeight high.
const QPixmap &Digits();      // white on black
const QPixmap &RedDigits();   // white on red
const QPixmap &ELflow();      // 42 x 36
const QPixmap &Glyph(const char *name); // "START", "STOP", "SAVEF", "ABANDON": 32 x 32; null else

} // namespace WidgetPictures
