// Uncompressed BMP reader.
// Depends on: image.h, runtime (log, mem, file).
#pragma once
#include "image/image.h"

// Reads an uncompressed BMP whose rows carry no padding into a TImage with the
// file's rows (bottom row first) and depth; null with a logged error otherwise.
// Called by IMAGE_Load for ".bmp".
TImage* BMP_Load(const char* fileName);
