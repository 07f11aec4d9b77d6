// GIF reader with its own LZW decoder.
// Depends on: image.h, runtime (log, mem, file).
#pragma once
#include "image/image.h"

// Reads the first image of a GIF (global colour table, image descriptor right
// after it, no local colour table, not interlaced) into an 8-bit TImage with a
// palette of 6-bit entries, top row first; null with a logged error otherwise.
// Called by IMAGE_Load for ".gif".
TImage* GIF_Load(const char* fileName);
// Tests and benchmarks: true decodes with the classic reader (a byte at a
// time, strings through a stack), which gives the same pictures and errors.
void GIF_UseReferenceDecoder(bool on);
