// Texture slots: every texture of the loaded scenes lives in one of a few
// 256 × 256 texel blocks ("blocs"), several textures to a block, and a table of
// loaded files makes a file named by several scenes load once (reference
// counted by name). Free space in a block is a list of free rectangles, split
// on placement and merged on release; a block whose whole area is free again
// goes back to the memory manager.
// Depends on: runtime (log, mem, list), image/image.h (IMAGE_Load), platform/names.h.
#pragma once
#include <cstdint>

#include "runtime/list.h"

constexpr uint32_t TEXTURE_BLOCK_SIZE = 256;   // texels per block row and column
constexpr uint32_t TEXTURE_MAX_ENTRIES = 100;  // texture files registered at a time

// A placed texture: texel (u, v) is at texels[v * 256 + u].
struct Texture {
  uint32_t reserved0;  // always 0
  uint32_t width;
  uint32_t height;
  uint32_t reserved1;  // always 0
  uint32_t* texels;    // first texel inside its block
};

struct TextureBloc;

// A free rectangle of a block (record of the block's free list).
struct FreeRect {
  uint32_t x, y, width, height;
  TextureBloc* bloc;
};

// One 256 × 256 block: texel memory while in use, and its free rectangles.
struct TextureBloc {
  uint32_t index;     // position in the block array
  uint32_t* texels;   // null while the block is not in use
  List freeList;      // FreeRect records
};

// One registered texture file.
struct TextureEntry {
  uint32_t useCount;  // 32 bits: a file may name one texture more than 255 times
  char* name;         // own GetMem copy
  Texture* texture;   // null while the entry is free
};

// The sloter's state, read by the tests and the teardown report.
extern uint32_t TEXTURE_BlocCount;
extern TextureBloc* TEXTURE_Blocs;
extern TextureEntry* TEXTURE_Entries;

// Creates `blocCount` free blocks and the entry table. Called once by the
// engine start-up with 32.
void TEXTURE_InitSloter(uint32_t blocCount);
// Gives back every block, the block array and the entry table. Called once by
// the engine teardown, after the scenes released their textures.
void TEXTURE_FreeSloter();
// The texture of a picture file, loaded and placed on its first use, shared
// (and counted) afterwards. Null, with a logged error, on failure. Called by
// the T3D loader for each texture name.
Texture* TEXTURE_Add(const char* fileName);
// Drops one use of a texture; the last use frees its area. Called when a scene
// is released.
void TEXTURE_Delete(Texture* texture);

// Copies w × h packed texels into a block (exact fit, then first fit, then a
// new block) and makes its handle; null when no block has room.
Texture* TEXTURE_Place(uint32_t width, uint32_t height, const uint32_t* texels);
// Gives the area of a texture at `texels` back to its block's free list.
void TEXTURE_Release(uint32_t width, uint32_t height, const uint32_t* texels);
// Joins neighbouring free rectangles, the largest pair first, until no two fit.
void TEXTURE_MergeFree(List* freeList);
// Copies w × h packed texels to the rectangle's (or, without one, the block's)
// top-left corner.
void TEXTURE_Copy(const FreeRect* rect, TextureBloc* bloc, uint32_t width, uint32_t height,
                  const uint32_t* texels);
