#pragma once
#include "image/WatermarkSettings.h"

#include <QImage>

// Paints a text or image watermark in place at one of nine anchors (3 x 3 grid, 10 px in
// from the edges, shifted by the offsets). Works on QImage only, so any thread may call it.
// Returns false only when an image watermark's file cannot be read (the image is untouched).
bool paintWatermark(QImage& image, const WatermarkSettings& settings);
