// GIF writer: GIF87a files with one global colour table and one image, no
// extension block (the engine's reader accepts exactly that). Used by the data
// generators for the production's 8-bit pictures and by the image tests, which
// also hand-craft broken streams with it.
// Depends on: nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Options of the encoder.
struct GIFW_Options {
  int colourTableBits = 7;      // the table has 2^(bits+1) entries
  int minCodeSize = 8;          // LZW minimum code size (2..9; others only to test refusal)
  bool clearWhenFull = true;    // emit a clear code when the 12-bit table fills, else keep it full
  int subBlockSize = 255;       // bytes per data sub-block
  std::vector<uint8_t> palette; // 3 bytes per entry; missing entries are made up
};

// A whole GIF file of width × height indices (rows top first).
std::string GIFW_Encode(int width, int height, const std::vector<uint8_t>& indices, const GIFW_Options& options);
// The LZW code stream alone (before sub-blocking) for the same encoder.
std::vector<uint8_t> GIFW_CodeStream(const std::vector<uint8_t>& indices, int minCodeSize, bool clearWhenFull);
// The file around an already coded stream: header, global table, image
// descriptor, the stream in sub-blocks, terminator.
std::string GIFW_AroundStream(int width, int height, const GIFW_Options& options, const std::vector<uint8_t>& stream);
// The options for an 8-bit grey picture: 256 entries, entry i = (i, i, i).
GIFW_Options GIFW_GreyOptions();
// Writes width × height grey levels as a GIF file (grey options); false when
// the file cannot be written whole.
bool GIFW_WriteGrey(const char* path, int width, int height, const std::vector<uint8_t>& levels);
