// Texture slots.
#include "scene3d/texture.h"
#include "image/image.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "platform/names.h"

#include <cstring>

// Registers picture files by name and packs their texels into shared square blocks. TEXTURE_Add
// looks the name up, loads the picture on a miss and hands it to TEXTURE_Place, which carves the
// area out of a free rectangle or opens an unused block. TEXTURE_Delete walks the same path back:
// the last use returns the area through TEXTURE_Release, and TEXTURE_MergeFree joins it with its
// neighbours. The three globals are the shared state, so TEXTURE_InitSloter has to run first. Null
// texels mark an unused block, and a null texture marks a free entry.
uint32_t TEXTURE_BlocCount = 0;
TextureBloc* TEXTURE_Blocs = nullptr;
TextureEntry* TEXTURE_Entries = nullptr;

namespace {

constexpr uint32_t kBlocTexels = TEXTURE_BLOCK_SIZE * TEXTURE_BLOCK_SIZE;

FreeRect* RectOf(ListNode* node) { return static_cast<FreeRect*>(LIST_NodeData(node)); }

// The handle of a texture placed at (x, y) of a block.
Texture* MakeHandle(TextureBloc* bloc, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  Texture* texture = static_cast<Texture*>(GetMem(sizeof(Texture)));
  texture->reserved0 = 0;
  texture->width = width;
  texture->height = height;
  texture->reserved1 = 0;
  texture->texels = bloc->texels + y * TEXTURE_BLOCK_SIZE + x;
  return texture;
}

// Appends to the block's list the parts of `r` that a w × h texture at its
// corner leaves free: right of it, below it and the corner.
void AppendRemainders(TextureBloc* bloc, const FreeRect& r, uint32_t width, uint32_t height) {
  if (r.width != width && height > 0) {
    FreeRect right = {r.x + width, r.y, r.width - width, height, bloc};
    LIST_Append(&bloc->freeList, &right, sizeof(right));
  }
  if (width > 0 && r.height - height > 0) {
    FreeRect below = {r.x, r.y + height, width, r.height - height, bloc};
    LIST_Append(&bloc->freeList, &below, sizeof(below));
  }
  if (r.width - width > 0 && r.height - height > 0) {
    FreeRect corner = {r.x + width, r.y + height, r.width - width, r.height - height, bloc};
    LIST_Append(&bloc->freeList, &corner, sizeof(corner));
  }
}

// First free rectangle of the blocks in use that fits (exactly, or at least).
ListNode* FindRect(uint32_t width, uint32_t height, bool exact, TextureBloc** found) {
  for (uint32_t j = 0; j < TEXTURE_BlocCount; ++j) {
    TextureBloc* bloc = &TEXTURE_Blocs[j];
    // Unused blocks are passed over here, so a fresh block is opened only when no block in use has
    // room.
    if (!bloc->texels) continue;
    ListNode* node = bloc->freeList.first;
    for (uint32_t i = 0; i < bloc->freeList.count && node; ++i, node = node->next) {
      const FreeRect* r = RectOf(node);
      bool fits = exact ? (r->width == width && r->height == height)
                        : (width <= r->width && height <= r->height);
      if (fits) {
        *found = bloc;
        return node;
      }
    }
  }
  return nullptr;
}

// True when s lies directly right of r (same rows) or directly below (same columns).
bool CanMerge(const FreeRect* r, const FreeRect* s) {
  bool right = r->x + r->width == s->x && r->y == s->y && r->height == s->height;
  bool below = r->y + r->height == s->y && r->x == s->x && r->width == s->width;
  return right || below;
}

// Places a texture in the first block without texel memory; null when none is left.
Texture* PlaceInNewBloc(uint32_t width, uint32_t height, const uint32_t* texels) {
  for (uint32_t j = 0; j < TEXTURE_BlocCount; ++j) {
    TextureBloc* bloc = &TEXTURE_Blocs[j];
    if (bloc->texels) continue;
    // Setting texels is what marks the block as in use; from here on FindRect and TEXTURE_Release
    // consider it.
    bloc->texels = static_cast<uint32_t*>(GetMem(kBlocTexels * sizeof(uint32_t)));
    TEXTURE_Copy(nullptr, bloc, width, height, texels);
    FreeRect whole = {0, 0, TEXTURE_BLOCK_SIZE, TEXTURE_BLOCK_SIZE, bloc};
    AppendRemainders(bloc, whole, width, height);
    // A 256 × 256 texture leaves no remainder, so the list may be empty here.
    if (bloc->freeList.count > 0) TEXTURE_MergeFree(&bloc->freeList);
    return MakeHandle(bloc, 0, 0, width, height);
  }
  LOG_Error("No more texture slots free");
  return nullptr;
}

// The entry that holds `texture`, or null.
TextureEntry* EntryOf(const Texture* texture) {
  for (uint32_t i = 0; i < TEXTURE_MAX_ENTRIES; ++i)
    if (TEXTURE_Entries[i].texture == texture) return &TEXTURE_Entries[i];
  return nullptr;
}

// Loads a picture as 32-bit texels; null with a logged error when it cannot be
// loaded or cannot be a texture.
TImage* LoadTexels(const char* fileName) {
  TImage* image = IMAGE_Load(fileName, 32, false);
  // The loader is asked for 32 bits, yet an 8-bit or 24-bit result is still accepted and converted
  // into a new image. The source is freed once its texels have been converted.
  if (image && (image->bitsPerPixel == 8 || image->bitsPerPixel == 24)) {
    TImage* converted = static_cast<TImage*>(GetMem(sizeof(TImage)));
    std::memset(converted, 0, sizeof(TImage));
    if (image->bitsPerPixel == 8) IMAGE_8To32(converted, image);
    else IMAGE_24To32(converted, image);
    IMAGE_Free(image);
    image = converted;
  }
  if (!image || image->bitsPerPixel != 32 || !image->bits) {
    if (image) IMAGE_Free(image);
    LOG_Error("Adding a texture: %s", fileName);
    return nullptr;
  }
  // The upper limit keeps TEXTURE_Copy inside the block, since PlaceInNewBloc does not check the
  // size itself. The lower one keeps zero and negative sizes from reaching the unsigned casts in
  // TEXTURE_Add.
  if (image->width <= 0 || image->height <= 0 || image->width > 256 || image->height > 256) {
    LOG_Error("Adding a texture larger than 256x256 (%ix%i): %s", image->width, image->height, fileName);
    IMAGE_Free(image);
    return nullptr;
  }
  return image;
}

}  // namespace

void TEXTURE_InitSloter(uint32_t blocCount) {
  LOG_Begin("Initializing Texture Sloter");
  LOG_Message("Texture slots: %i", static_cast<int>(blocCount));
  TEXTURE_BlocCount = blocCount;
  // With no blocks one byte is still requested, so the size passed to GetMem is not zero. Every
  // placement then ends in the "No more texture slots free" error.
  TEXTURE_Blocs = static_cast<TextureBloc*>(GetMem(blocCount ? blocCount * sizeof(TextureBloc) : 1));
  TEXTURE_Entries = static_cast<TextureEntry*>(GetMem(TEXTURE_MAX_ENTRIES * sizeof(TextureEntry)));
  for (uint32_t i = 0; i < TEXTURE_MAX_ENTRIES; ++i) TEXTURE_Entries[i] = {0, nullptr, nullptr};
  for (uint32_t j = 0; j < blocCount; ++j) {
    TEXTURE_Blocs[j].index = j;
    TEXTURE_Blocs[j].texels = nullptr;
    LIST_Init(&TEXTURE_Blocs[j].freeList);
  }
  LOG_End();
}

void TEXTURE_FreeSloter() {
  LOG_Begin("Freeing Texture Sloter");
  for (uint32_t j = 0; TEXTURE_Blocs && j < TEXTURE_BlocCount; ++j) {
    TextureBloc* bloc = &TEXTURE_Blocs[j];
    if (!bloc->texels) continue;
    LOG_Message("Disposing bloc %i", static_cast<int>(j));
    FreeMem(bloc->texels);
    bloc->texels = nullptr;
    // An empty free list means that textures cover the whole block, hence the "FULL!" message.
    if (bloc->freeList.count > 0) {
      LIST_Free(&bloc->freeList);
      LIST_Init(&bloc->freeList);
    } else {
      LOG_Message("FULL!");
    }
  }
  // Textures still in use (every scene releases its own first) go with their blocks.
  for (uint32_t i = 0; TEXTURE_Entries && i < TEXTURE_MAX_ENTRIES; ++i) {
    if (!TEXTURE_Entries[i].texture) continue;
    FreeMem(TEXTURE_Entries[i].name);
    FreeMem(TEXTURE_Entries[i].texture);
  }
  if (TEXTURE_Blocs) FreeMem(TEXTURE_Blocs);
  if (TEXTURE_Entries) FreeMem(TEXTURE_Entries);
  // With the pointers null and the count zero, a later TEXTURE_Add logs an error and returns null,
  // and a later TEXTURE_Delete returns without touching freed memory.
  TEXTURE_Blocs = nullptr;
  TEXTURE_Entries = nullptr;
  TEXTURE_BlocCount = 0;
  LOG_End();
}

Texture* TEXTURE_Add(const char* fileName) {
  if (!TEXTURE_Entries || !fileName) {
    LOG_Error("Adding a texture: %s", fileName ? fileName : "(null)");
    return nullptr;
  }
  TextureEntry* freeEntry = nullptr;
  // The scan goes on after the first free entry, because deletions leave gaps and the same name
  // may be registered further on. Stopping early would load the file twice.
  for (uint32_t i = 0; i < TEXTURE_MAX_ENTRIES; ++i) {
    TextureEntry& entry = TEXTURE_Entries[i];
    if (entry.texture && NAME_EqualIgnoringCase(entry.name, fileName)) {
      ++entry.useCount;
      return entry.texture;
    }
    if (!entry.texture && !freeEntry) freeEntry = &entry;
  }
  // Checked before placing: a texture without an entry could never be deleted.
  if (!freeEntry) {
    LOG_Error("No more Texture slots!");
    return nullptr;
  }
  TImage* image = LoadTexels(fileName);
  if (!image) return nullptr;
  Texture* texture = TEXTURE_Place(static_cast<uint32_t>(image->width), static_cast<uint32_t>(image->height),
                                   reinterpret_cast<const uint32_t*>(image->bits));
  // The image can go at this point, because TEXTURE_Place has copied its texels into the block.
  IMAGE_Free(image);
  if (!texture) return nullptr;
  size_t length = std::strlen(fileName) + 1;
  // The entry is filled only after loading and placing succeeded, so every failure above leaves it
  // free. The name is copied because later lookups compare against it after the caller's string
  // may be gone.
  freeEntry->name = static_cast<char*>(GetMem(static_cast<uint32_t>(length)));
  std::memcpy(freeEntry->name, fileName, length);
  freeEntry->texture = texture;
  freeEntry->useCount = 1;
  return texture;
}

void TEXTURE_Delete(Texture* texture) {
  if (!texture) {
    LOG_Error("Deleting a NULL texture");
    return;
  }
  TextureEntry* entry = TEXTURE_Entries ? EntryOf(texture) : nullptr;
  // A handle that is not in the table is ignored without a message.
  if (!entry) return;
  if (entry->useCount > 1) {
    --entry->useCount;
    return;
  }
  // The area is returned before the handle is freed, as its size and address are read from the
  // handle.
  TEXTURE_Release(texture->width, texture->height, texture->texels);
  FreeMem(entry->name);
  entry->name = nullptr;
  entry->texture = nullptr;
  entry->useCount = 0;
  FreeMem(texture);
}

Texture* TEXTURE_Place(uint32_t width, uint32_t height, const uint32_t* texels) {
  TextureBloc* bloc = nullptr;
  // An exact fit is tried over all blocks first, since it uses up a rectangle whole and leaves no
  // fragments.
  if (ListNode* node = FindRect(width, height, true, &bloc)) {
    FreeRect r = *RectOf(node);
    TEXTURE_Copy(&r, bloc, width, height, texels);
    LIST_Remove(&bloc->freeList, node);
    return MakeHandle(bloc, r.x, r.y, width, height);
  }
  if (ListNode* node = FindRect(width, height, false, &bloc)) {
    // The rectangle is copied out because its position is still needed for the handle after the
    // node has been removed.
    FreeRect r = *RectOf(node);
    TEXTURE_Copy(&r, bloc, width, height, texels);
    AppendRemainders(bloc, r, width, height);
    LIST_Remove(&bloc->freeList, node);
    // Merging right away joins the new remainders into larger areas. In the 64 × 32 case above,
    // below and corner become (0, 32, 256 × 224), while right stays separate.
    TEXTURE_MergeFree(&bloc->freeList);
    return MakeHandle(bloc, r.x, r.y, width, height);
  }
  return PlaceInNewBloc(width, height, texels);
}

void TEXTURE_Copy(const FreeRect* rect, TextureBloc* bloc, uint32_t width, uint32_t height,
                  const uint32_t* texels) {
  // Source rows are packed, width texels apart, while block rows are 256 texels apart, so each row
  // is copied on its own.
  uint32_t x = rect ? rect->x : 0, y = rect ? rect->y : 0;
  for (uint32_t row = 0; row < height; ++row)
    std::memcpy(bloc->texels + (y + row) * TEXTURE_BLOCK_SIZE + x, texels + row * width, width * sizeof(uint32_t));
}

void TEXTURE_MergeFree(List* freeList) {
  // Each round joins one pair and so shortens the list by one, which guarantees an end. The pair
  // with the largest total area wins, and on a tie the first one found stays.
  while (freeList->count > 1) {
    ListNode *bestR = nullptr, *bestS = nullptr;
    uint32_t bestMerit = 0;
    ListNode* r = freeList->first;
    for (uint32_t i = 0; i < freeList->count && r; ++i, r = r->next) {
      ListNode* s = freeList->first;
      for (uint32_t k = 0; k < freeList->count && s; ++k, s = s->next) {
        if (s == r || !CanMerge(RectOf(r), RectOf(s))) continue;
        uint32_t merit = RectOf(r)->width * RectOf(r)->height + RectOf(s)->width * RectOf(s)->height;
        if (!bestR || merit > bestMerit) {
          bestR = r;
          bestS = s;
          bestMerit = merit;
        }
      }
    }
    if (!bestR) return;
    // Both rectangles are copied before their nodes are removed. Equal y means side by side,
    // because a rectangle directly below starts a full height lower.
    const FreeRect a = *RectOf(bestR), b = *RectOf(bestS);
    FreeRect merged = {a.x, a.y, a.width, a.height, a.bloc};
    if (a.y == b.y) merged.width += b.width;
    else merged.height += b.height;
    LIST_Remove(freeList, bestR);
    LIST_Remove(freeList, bestS);
    LIST_Append(freeList, &merged, sizeof(merged));
  }
}

void TEXTURE_Release(uint32_t width, uint32_t height, const uint32_t* texels) {
  if (!texels) {
    LOG_Error("Deleting a texture with NULL bits pointer");
    return;
  }
  if (width == 0 || height == 0) {
    LOG_Error("Deleting a texture with w==0 || h==0");
    return;
  }
  if (width > 256 || height > 256) {
    LOG_Error("Deleting a texture with w>256 || h>256");
    return;
  }
  for (uint32_t j = 0; j < TEXTURE_BlocCount; ++j) {
    TextureBloc* bloc = &TEXTURE_Blocs[j];
    if (!bloc->texels) continue;
    // Compared as addresses: the texture may lie in any block.
    intptr_t n = (reinterpret_cast<intptr_t>(texels) - reinterpret_cast<intptr_t>(bloc->texels)) /
                 static_cast<intptr_t>(sizeof(uint32_t));
    if (n < 0 || n >= static_cast<intptr_t>(kBlocTexels)) continue;
    // The offset gives the position back: texel (64, 32) lies at 32 × 256 + 64 = 8256, and 8256 %
    // 256 = 64, 8256 / 256 = 32.
    FreeRect freed = {static_cast<uint32_t>(n) % 256, static_cast<uint32_t>(n) / 256, width, height, bloc};
    LIST_Append(&bloc->freeList, &freed, sizeof(freed));
    if (bloc->freeList.count > 1) TEXTURE_MergeFree(&bloc->freeList);
    // One rectangle of the full size means that no texture is left in the block. Its memory is
    // freed, and null texels make it available to PlaceInNewBloc again.
    const FreeRect* only = bloc->freeList.count == 1 ? RectOf(bloc->freeList.first) : nullptr;
    if (only && only->width == 256 && only->height == 256) {
      FreeMem(bloc->texels);
      bloc->texels = nullptr;
      LIST_Free(&bloc->freeList);
    }
    return;
  }
  LOG_Error("Texture not found in texture blocs");
}
