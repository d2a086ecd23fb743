#pragma once
// The pass and fail marks the windows draw beside their rows: a green tick and a red cross,
// drawn in code at the size asked.

#include <QPixmap>

QPixmap TickPicture(int size = 16);
QPixmap CrossPicture(int size = 16);
