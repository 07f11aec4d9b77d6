// Uncompressed TGA reader.
// Depends on: image.h, runtime (log, mem, file).
#pragma once
#include "image/image.h"

// Reads an uncompressed true-colour TGA (no ID field, no colour map) into a
// TImage with the file's rows and depth; null with a logged error otherwise.
// Called by IMAGE_Load for ".tga".
TImage* TGA_Load(const char* fileName);
