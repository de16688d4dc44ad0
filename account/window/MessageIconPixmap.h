#pragma once
#include <QPixmap>

// The 28 x 28 icon of a message row: the blue envelope on white, or a blue ring when the
// envelope is not among the resources.
QPixmap createMessageIconPixmap();
