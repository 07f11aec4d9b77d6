/*
 * Sets up the engine around an in-memory frame, so scene code can draw and tests can read the
 * pixels back. The constructor makes the views current, hands the rig's own pipeline objects to
 * the renderer and then copies the data files. The view draws straight into the pixels vector,
 * which must therefore not be resized while the rig lives.
 */
#include "tests/scenes/lletres_rig.h"
#include "scene3d/fastmath.h"
#include "render/render.h"
#include "scene3d/texture.h"
#include "render/view3d.h"
#include "render/zview.h"
#include "video/view.h"

#include <png.h>

#include <filesystem>

// The model stays last: the allocation test copies only the first three entries to make the start
// stop there.
const LetterFile kLetterFiles[4] = {
    {"fons\\fons1.jpg", "fons/fons1.jpg"},
    {"lletres\\lletres.gif", "lletres/lletres.gif"},
    {"lletres\\fum.gif", "lletres/fum.gif"},
    {"eng\\eng.t3d", "eng/eng.t3d"},
};

const LetterFile kLargeLetterFiles[3] = {
    {"fons\\fons1_wide.jpg", "fons/fons1_wide.jpg"},
    {"lletres\\lletres_wide.gif", "lletres/lletres_wide.gif"},
    {"lletres\\fum_large.gif", "lletres/fum_large.gif"},
};

// A pitch of zero or less falls back to the width. The member pitch is declared before pixels, so
// it is set when the buffer is sized: 64 x 48 with pitch 80 gives 3840 pixels.
LetterRig::LetterRig(int w, int h, int p, bool copyData)
    : width(w), height(h), pitch(p > 0 ? p : w), pixels(static_cast<size_t>(pitch) * h, 0) {
  FASTMATH_Init();
  TEXTURE_InitSloter(8);
  view = VIEW_Create(width, height, width / 2, height / 2, pitch, pixels.data());
  VIEW_SetCurrent(view);
  view3d = VIEW3D_CreateCentred(width, height, 1.0f, 10000.0f, 75.0f, 1.0f);
  VIEW3D_SetCurrent(view3d);
  zview = ZVIEW_Create(width, height, width, nullptr);
  ZVIEW_SetCurrent(zview);
  RENDER_Init(&zorder, &clipper, &shared);
  if (copyData) {
    for (const LetterFile& file : kLetterFiles) CopyFile(file);
    for (const LetterFile& file : kLargeLetterFiles) CopyFile(file);
  }
}

LetterRig::~LetterRig() {
  // The pipeline objects are members, destroyed after this body, so the renderer is given null
  // pointers first.
  RENDER_Init(nullptr, nullptr, nullptr);
  ZVIEW_Free(zview);
  VIEW3D_Free(view3d);
  VIEW_Free(view);
  TEXTURE_FreeSloter();
}

void LetterRig::CopyFile(const LetterFile& file) {
  std::filesystem::path target = dir.file(file.path);
  // copy_file does not create missing folders; either call throws on failure.
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(std::string(TAVOLEN_ASSET_DIR) + "/" + file.path, target,
                             std::filesystem::copy_options::overwrite_existing);
}

void LetterRig::Fill(uint32_t value) { std::fill(pixels.begin(), pixels.end(), value); }

bool LetterRig::SavePng(const std::string& path) const {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t p = At(x, y);
      // Output rows are packed without padding: at width 64 and pitch 80, pixel (0, 1) is read
      // from index 80 and written at byte 192.
      uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = static_cast<uint8_t>(p >> 16);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng the rows are packed; it returns 0 on failure.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}
