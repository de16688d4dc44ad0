#pragma once
#include <QSize>

// Output dimensions of an image scaled down by factor: each side truncated and at least 1.
// Sizes with a negative side and factors outside (0, 1] give the size unchanged.
QSize scaledSizeByFactor(const QSize& size, double factor);
