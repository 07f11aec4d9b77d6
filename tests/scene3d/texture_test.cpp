// Texture slots: placement (exact fit, first fit, new block), merging of free
// rectangles, release, reference counting by file name and the limits.
#include "scene3d/texture.h"
#include "runtime/mem.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tools/tga_writer/tga_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Rect = std::array<uint32_t, 4>;  // x, y, width, height

// The texel the test pictures hold at (u, v) of picture `seed`.
uint32_t Texel(uint32_t seed, uint32_t u, uint32_t v) { return (seed << 20) ^ (v << 10) ^ u; }

// An uncompressed 32-bit TGA of w × h texels with the test pattern.
void WriteTga(const std::string& path, uint32_t w, uint32_t h, uint32_t seed) {
  // A failed ASSERT_TRUE returns from this helper only, so Add goes on to TEXTURE_Add without a
  // picture. In the pattern u and v need at most 10 bits each and don't overlap the seed: seed 7
  // at (4, 2) gives 0x700804.
  ASSERT_TRUE(TGAW_Write32(path, w, h, [seed](uint32_t u, uint32_t v) { return Texel(seed, u, v); }));
}

// The free rectangles of a block, in list order.
std::vector<Rect> FreeRects(uint32_t bloc) {
  std::vector<Rect> rects;
  ListIterator it;
  LIST_Begin(&it, &TEXTURE_Blocs[bloc].freeList);
  // The list's count bounds the loop, so an empty list never has its iterator dereferenced.
  for (uint32_t i = 0; i < TEXTURE_Blocs[bloc].freeList.count; ++i, LIST_Next(&it)) {
    auto* r = static_cast<FreeRect*>(LIST_CurrentData(&it));
    rects.push_back({r->x, r->y, r->width, r->height});
  }
  return rects;
}

// Position of a texture inside block `bloc`.
Rect Where(const Texture* t, uint32_t bloc) {
  // Valid only when the texture lies in this block, since the offset is taken from the block's
  // first texel. Rows are 256 texels apart: offset 16384 gives x = 0, y = 64.
  ptrdiff_t n = t->texels - TEXTURE_Blocs[bloc].texels;
  return {static_cast<uint32_t>(n % 256), static_cast<uint32_t>(n / 256), t->width, t->height};
}

class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override { TEXTURE_InitSloter(32); }
  void TearDown() override {
    // One TEXTURE_Delete takes back one use, so a file added twice needs two calls before its
    // entry becomes null; hence the inner while. The entries are emptied before the blocks they
    // point into are freed.
    for (uint32_t i = 0; TEXTURE_Entries && i < TEXTURE_MAX_ENTRIES; ++i)
      while (TEXTURE_Entries[i].texture) TEXTURE_Delete(TEXTURE_Entries[i].texture);
    TEXTURE_FreeSloter();
  }
  // Writes a picture named by its size and seed and adds it.
  Texture* Add(uint32_t w, uint32_t h, uint32_t seed = 1) {
    // The same size and seed give the same name, and so a shared entry: a test that wants two
    // textures of one size must pass different seeds. The file is written through dir but added by
    // its bare name, which has to resolve in that folder.
    char name[64];
    std::snprintf(name, sizeof(name), "t%ux%u_%u.tga", w, h, seed);
    WriteTga(dir.file(name), w, h, seed);
    return TEXTURE_Add(name);
  }

  TempDir dir;
  LogCapture log;
};

TEST_F(TextureTest, InitLogsTheSlotCount) {
  // SetUp has already started the slots, so they are released first and the log cleared to see one
  // fresh start.
  TEXTURE_FreeSloter();
  log.clear();
  TEXTURE_InitSloter(32);
  EXPECT_TRUE(log.contains("[- Initializing Texture Sloter -]"));
  EXPECT_TRUE(log.contains(") - Texture slots: 32"));
  EXPECT_EQ(TEXTURE_BlocCount, 32u);
  // Starting reserves no texel memory; a block gets its texels when a texture is first placed in
  // it.
  for (uint32_t j = 0; j < 32; ++j) EXPECT_EQ(TEXTURE_Blocs[j].texels, nullptr);
}

TEST_F(TextureTest, TexelsAreCopiedWithRowsOf256) {
  Texture* t = Add(5, 3, 7);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 5u);
  EXPECT_EQ(t->height, 3u);
  EXPECT_EQ(t->reserved0, 0u);
  EXPECT_EQ(t->reserved1, 0u);
  // The row step is the block's 256, not the texture's width of 5, so texel (0, 1) is at index
  // 256.
  for (uint32_t v = 0; v < 3; ++v)
    for (uint32_t u = 0; u < 5; ++u) EXPECT_EQ(t->texels[v * 256 + u], Texel(7, u, v)) << u << "," << v;
}

TEST_F(TextureTest, NewBlockLeavesTheRightPartAndAFullWidthStrip) {
  Texture* t = Add(128, 64);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Where(t, 0), (Rect{0, 0, 128, 64}));
  // The corner right of and below the texture could join either part. Joined with the lower part
  // it makes 256 × 192 = 49152 texels, against 128 × 256 = 32768 with the right part, so the
  // larger strip wins.
  EXPECT_EQ(FreeRects(0), (std::vector<Rect>{{128, 0, 128, 64}, {0, 64, 256, 192}}));
}

TEST_F(TextureTest, ThreeTexturesDeletedInTheWrongOrderLeaveFiveUnmergeableRects) {
  Texture* a = Add(192, 64);
  Texture* b = Add(64, 192);
  Texture* c = Add(128, 64);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(Where(a, 0), (Rect{0, 0, 192, 64}));
  // The free part right of a is (192,0,64,64), too short for 192 rows, so b takes the left end of
  // the strip below.
  EXPECT_EQ(Where(b, 0), (Rect{0, 64, 64, 192}));
  EXPECT_EQ(Where(c, 0), (Rect{64, 64, 128, 64}));
  TEXTURE_Delete(c);
  TEXTURE_Delete(a);
  TEXTURE_Delete(b);
  // The pieces are now (192,0,64,128), (64,128,192,128) and the three released places. No two of
  // them share a whole side, so none can join.
  std::vector<Rect> rects = FreeRects(0);
  EXPECT_EQ(rects.size(), 5u);
  uint32_t area = 0;
  for (const Rect& r : rects) area += r[2] * r[3];
  EXPECT_EQ(area, 65536u);
  EXPECT_NE(TEXTURE_Blocs[0].texels, nullptr);  // all free, but not one rectangle
}

TEST_F(TextureTest, WholeBlockTextureFillsItAndItsDeleteFreesTheBlock) {
  Texture* t = Add(256, 256);
  ASSERT_NE(t, nullptr);
  // An exact fit uses up its rectangle and leaves no empty remainder in the list.
  EXPECT_EQ(TEXTURE_Blocs[0].freeList.count, 0u);
  EXPECT_EQ(t->texels, TEXTURE_Blocs[0].texels);
  TEXTURE_Delete(t);
  EXPECT_EQ(TEXTURE_Blocs[0].texels, nullptr);
  EXPECT_EQ(TEXTURE_Blocs[0].freeList.count, 0u);
}

TEST_F(TextureTest, SameFileInAnyCaseIsSharedAndCounted) {
  Texture* first = Add(16, 16);
  Texture* second = TEXTURE_Add("T16X16_1.TGA");
  EXPECT_EQ(first, second);
  EXPECT_EQ(TEXTURE_Entries[0].useCount, 2u);
  // The first delete only lowers the count from 2 to 1, so the pointer remains valid for the
  // checks and the second delete.
  TEXTURE_Delete(first);
  EXPECT_NE(TEXTURE_Blocs[0].texels, nullptr);
  EXPECT_EQ(TEXTURE_Entries[0].texture, first);
  TEXTURE_Delete(first);
  EXPECT_EQ(TEXTURE_Entries[0].texture, nullptr);
  EXPECT_EQ(TEXTURE_Blocs[0].texels, nullptr);
}

TEST_F(TextureTest, ExactFitIsPreferredOverAnEarlierFirstFit) {
  Texture* a = Add(64, 64, 1);
  Texture* b = Add(64, 64, 2);
  ASSERT_TRUE(a && b);
  // After a: right (64,0,192,64) and corner join first (equal merits, first pair wins).
  EXPECT_EQ(Where(b, 0), (Rect{0, 64, 64, 64}));
  TEXTURE_Delete(a);
  // The released square stays separate: its right neighbour is 256 high, not 64, and b still lies
  // between it and (0,128,64,128).
  EXPECT_EQ(FreeRects(0), (std::vector<Rect>{{64, 0, 192, 256}, {0, 128, 64, 128}, {0, 0, 64, 64}}));
  // Both earlier rectangles could hold 64 × 64, but the last one matches exactly and is taken,
  // which keeps the large ones whole.
  Texture* c = Add(64, 64, 3);
  EXPECT_EQ(Where(c, 0), (Rect{0, 0, 64, 64}));
}

TEST_F(TextureTest, ATextureNeedingTwoFreeRectsGoesToANewBlock) {
  Texture* a = Add(128, 64);  // leaves (128,0,128,64) and (0,64,256,192)
  Texture* b = Add(256, 192);  // exact fit of the strip
  ASSERT_TRUE(a && b);
  EXPECT_EQ(FreeRects(0), (std::vector<Rect>{{128, 0, 128, 64}}));
  Texture* c = Add(200, 64);  // 128 + 72 of width would only fit across rects
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->texels, TEXTURE_Blocs[1].texels);
}

TEST_F(TextureTest, NoThirdBlockWhenTwoAreFull) {
  TEXTURE_FreeSloter();
  TEXTURE_InitSloter(2);
  ASSERT_NE(Add(256, 256, 1), nullptr);
  ASSERT_NE(Add(256, 256, 2), nullptr);
  log.clear();
  // One texel is the smallest request, so the refusal can only come from both blocks being full.
  EXPECT_EQ(Add(1, 1, 3), nullptr);
  EXPECT_TRUE(log.contains("ERROR - No more texture slots free"));
  // The two pictures before took entries 0 and 1; a failed placement must not leave entry 2
  // occupied.
  EXPECT_EQ(TEXTURE_Entries[2].texture, nullptr);
}

TEST_F(TextureTest, PicturesLargerThanABlockAreRefusedBeforePlacement) {
  // Each side is tested alone, with the width just one over the limit.
  EXPECT_EQ(Add(257, 4), nullptr);
  EXPECT_EQ(Add(4, 300), nullptr);
  EXPECT_TRUE(log.contains("larger than 256x256"));
  for (uint32_t j = 0; j < TEXTURE_BlocCount; ++j) EXPECT_EQ(TEXTURE_Blocs[j].texels, nullptr);
}

TEST_F(TextureTest, MissingPictureIsAnError) {
  EXPECT_EQ(TEXTURE_Add("nothing.tga"), nullptr);
  EXPECT_TRUE(log.contains("ERROR - Adding a texture: nothing.tga"));
}

TEST_F(TextureTest, OnlyAHundredFilesAtATime) {
  // The seed makes each name different; equal names would share one entry. A hundred 2 × 2
  // pictures need only 400 texels, so the entry table runs out long before the block does.
  for (uint32_t i = 0; i < TEXTURE_MAX_ENTRIES; ++i) ASSERT_NE(Add(2, 2, i), nullptr) << i;
  log.clear();
  MEM_Statistics before = MEM_GetStatistics();
  EXPECT_EQ(Add(2, 2, 1000), nullptr);
  EXPECT_TRUE(log.contains("ERROR - No more Texture slots!"));
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);  // nothing placed, nothing lost
}

TEST_F(TextureTest, DeletingUnknownHandlesIsSilentAndNullIsAnError) {
  // This texture never came from TEXTURE_Add, so no entry holds it.
  Texture stranger = {0, 4, 4, 0, nullptr};
  log.clear();
  TEXTURE_Delete(&stranger);
  EXPECT_TRUE(log.lines().empty());
  TEXTURE_Delete(nullptr);
  EXPECT_TRUE(log.contains("ERROR - Deleting a NULL texture"));
}

TEST_F(TextureTest, ReleaseRefusesBadArguments) {
  Texture* t = Add(8, 8);
  ASSERT_NE(t, nullptr);
  struct Case {
    uint32_t w, h;
    const uint32_t* p;
    const char* message;
  };
  uint32_t outside = 0;
  const Case cases[] = {
      {8, 8, nullptr, "Deleting a texture with NULL bits pointer"},
      {0, 8, t->texels, "Deleting a texture with w==0 || h==0"},
      {8, 0, t->texels, "Deleting a texture with w==0 || h==0"},
      {257, 8, t->texels, "Deleting a texture with w>256 || h>256"},
      {8, 8, &outside, "Texture not found in texture blocs"},
  };
  // Apart from the null and foreign pointers, the cases pass the real texel pointer, so only the
  // size can be what is refused.
  for (const Case& c : cases) {
    log.clear();
    TEXTURE_Release(c.w, c.h, c.p);
    EXPECT_TRUE(log.contains(c.message)) << c.message;
  }
  // An 8 × 8 texture in a new block leaves two free rectangles after merging; a third would mean
  // that a refused call had released something.
  EXPECT_EQ(FreeRects(0).size(), 2u);  // nothing was added
}

TEST_F(TextureTest, MergeTakesTheLargestPairFirst) {
  // (0,0,64,64) can join (64,0,64,64) (merit 8192) or (0,64,64,128) (merit 12288).
  List list;
  LIST_Init(&list);
  const FreeRect rects[] = {{0, 0, 64, 64, nullptr}, {64, 0, 64, 64, nullptr}, {0, 64, 64, 128, nullptr}};
  for (const FreeRect& r : rects) LIST_Append(&list, &r, sizeof(r));
  TEXTURE_MergeFree(&list);
  // Merit is the joined area: 64 × 192 = 12288 beats 128 × 64 = 8192. The result is 192 high and
  // the remaining square 64, so merging stops at two, with the joined rectangle at the end of the
  // list.
  ASSERT_EQ(list.count, 2u);
  auto* kept = static_cast<FreeRect*>(LIST_NodeData(list.first));
  auto* merged = static_cast<FreeRect*>(LIST_NodeData(list.last));
  EXPECT_EQ((Rect{kept->x, kept->y, kept->width, kept->height}), (Rect{64, 0, 64, 64}));
  EXPECT_EQ((Rect{merged->x, merged->y, merged->width, merged->height}), (Rect{0, 0, 64, 192}));
  LIST_Free(&list);
}

TEST_F(TextureTest, TeardownReportsEachBlockAndFullOnes) {
  // The first picture fills block 0 completely, which forces the small one into block 1. Only
  // block 0 may then be reported as full.
  ASSERT_NE(Add(256, 256, 1), nullptr);
  ASSERT_NE(Add(16, 16, 2), nullptr);
  log.clear();  // both textures still in use: they go with their blocks
  TEXTURE_FreeSloter();
  std::string text = log.text();
  size_t first = text.find("Disposing bloc 0"), full = text.find("FULL!"), second = text.find("Disposing bloc 1");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(full, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, full);
  EXPECT_LT(full, second);
  EXPECT_EQ(text.find("FULL!", full + 1), std::string::npos);
  // TearDown releases the slots again, so it is given a fresh set.
  TEXTURE_InitSloter(32);
}

}  // namespace
