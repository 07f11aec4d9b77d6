// Flip from Memory, Flip from Video and the frame icon.
#include "video/present.h"
#include "video/misc.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "video/ddraw_result.h"
#include "runtime/log.h"
#include "runtime/parallel.h"
#include "runtime/settings.h"
#include "runtime/simd.h"
#include "platform/stream_copy.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>

namespace {

// The row loops of the instruction set in use, set by ChooseRowLoops.
using RowConverter = void (*)(uint8_t* destination, const uint32_t* source, uint32_t count);
struct RowLoops {
  RowConverter row15, row16, row24;
  SYS_StreamCopier stream;  // 32-bit rows into a flip chain's back buffer
};
RowLoops rowLoops = {VIDEO_ConvertRow15Plain, VIDEO_ConvertRow16Plain, VIDEO_ConvertRow24Plain,
                     SYS_StreamCopierFor(false)};

// A 16-bit pixel at any address of the locked surface.
struct __attribute__((packed, may_alias)) Word {
  uint16_t value;
};

// Where the frame goes in the locked back buffer, and how much of it fits.
// A screen smaller than the fixed frame shows the frame's middle part.
struct Placement {
  int64_t destinationOffset;     // bytes from the surface's first pixel
  int32_t sourceX, sourceY;      // first view pixel converted
  int32_t columns, rows;         // pixels and rows converted
  DD_Rect area;                  // the pixels written, in surface coordinates
};

Placement PlaceFrame(const DD_SurfaceDesc& desc, uint32_t bytesPerPixel) {
  Placement place{0, 0, 0, GBL_Width, GBL_Height, DD_Rect{0, 0, 0, 0}};
  const TConfig& cfg = GBL_Config;
  int64_t x0 = 0, y0 = 0;
  if (cfg.FixedScreen && !cfg.FixedScaled) {
    x0 = (static_cast<int64_t>(VIDEO_ScreenWidth) - VIDEO_FrameWidth) / 2;
    y0 = (static_cast<int64_t>(VIDEO_ScreenHeight) - VIDEO_FrameHeight) / 2;
  }
  if (x0 < 0) {
    place.sourceX = static_cast<int32_t>(-x0);
    x0 = 0;
  }
  if (y0 < 0) {
    place.sourceY = static_cast<int32_t>(-y0);
    y0 = 0;
  }
  int64_t columns = std::min<int64_t>(GBL_Width - place.sourceX, static_cast<int64_t>(desc.width) - x0);
  int64_t rows = std::min<int64_t>(GBL_Height - place.sourceY, static_cast<int64_t>(desc.height) - y0);
  place.columns = static_cast<int32_t>(std::max<int64_t>(columns, 0));
  place.rows = static_cast<int32_t>(std::max<int64_t>(rows, 0));
  place.destinationOffset = y0 * desc.pitch + x0 * bytesPerPixel;
  place.area = DD_Rect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x0 + place.columns),
                       static_cast<int32_t>(y0 + place.rows)};
  return place;
}

// Lock, restoring lost surfaces once; false when the frame cannot be written.
// What lies under `overwritten` (null: nothing) is written anew.
bool LockBackBuffer(DD_SurfaceDesc* desc, const DD_Rect* overwritten) {
  VIDEO_LastResult = DD_Lock(VIDEO_BackBuffer, desc, overwritten);
  if (VIDEO_LastResult == DDERR_SURFACELOST) {
    DD_Restore(VIDEO_BackBuffer);
    DD_Restore(VIDEO_Primary);
    VIDEO_LastResult = DD_Lock(VIDEO_BackBuffer, desc, overwritten);
  }
  return !LOG_VideoError("VIDEO_BackBuffer->Lock, View flip!");
}

// Converts rows [first, last) of the frame into the locked back buffer at its place.
void ConvertRows(const DD_SurfaceDesc& desc, uint32_t depth, const Placement& place, bool stream, int32_t first,
                 int32_t last) {
  int32_t step = depth == 32 ? (desc.pitch & ~3) : desc.pitch;
  auto* destination = static_cast<uint8_t*>(desc.surface) + place.destinationOffset + int64_t{first} * step;
  const auto* source = reinterpret_cast<const uint8_t*>(GBL_Bits + place.sourceX) +
                       static_cast<int64_t>(place.sourceY + first) * GBL_PitchBytes;
  auto columns = static_cast<uint32_t>(place.columns);
  for (int32_t row = first; row < last; ++row, destination += step, source += GBL_PitchBytes) {
    const auto* pixels = reinterpret_cast<const uint32_t*>(source);
    switch (depth) {
      case 15: VIDEO_ConvertRow15(destination, pixels, columns); break;
      case 16: VIDEO_ConvertRow16(destination, pixels, columns); break;
      case 24: VIDEO_ConvertRow24(destination, pixels, columns); break;
      default:
        if (stream)
          rowLoops.stream(destination, reinterpret_cast<const uint8_t*>(pixels), size_t{columns} * 4);
        else MISC_Copy32(reinterpret_cast<uint32_t*>(destination), pixels, columns);
        break;
    }
  }
  if (stream) SYS_StreamFence();
}

// Converts the frame into the locked back buffer at its place, the rows
// shared by the worker pool (each row converted on its own).
void ConvertFrame(const DD_SurfaceDesc& desc, uint32_t depth, const Placement& place) {
  // A full-screen flip chain's back buffer is shown next, not read: the
  // 32-bit rows then go past the caches (the same bytes as MISC_Copy32).
  bool stream = depth == 32 && !VIDEO_Windowed && !GBL_Config.FixedScaled;
  PARALLEL_For(0, place.rows, 0, [&](int32_t first, int32_t last) { ConvertRows(desc, depth, place, stream, first, last); });
}

void RestoreBoth() {
  DD_Restore(VIDEO_BackBuffer);
  DD_Restore(VIDEO_Primary);
}

}  // namespace

void VIDEO_ConvertRow15Plain(uint8_t* __restrict destination, const uint32_t* __restrict source, uint32_t count) {
  auto* __restrict words = reinterpret_cast<Word*>(destination);
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = source[i];
    words[i].value = static_cast<uint16_t>((((p >> 19) & 0x1F) << 10) | (((p >> 11) & 0x1F) << 5) | ((p >> 3) & 0x1F));
  }
}

void VIDEO_ConvertRow16Plain(uint8_t* __restrict destination, const uint32_t* __restrict source, uint32_t count) {
  auto* __restrict words = reinterpret_cast<Word*>(destination);
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = source[i];
    words[i].value = static_cast<uint16_t>((((p >> 19) & 0x1F) << 11) | (((p >> 10) & 0x3F) << 5) | ((p >> 3) & 0x1F));
  }
}

// Each pixel but the last is stored as a whole word whose top byte the next pixel
// overwrites; the last one byte by byte, so nothing past the row is touched.
void VIDEO_ConvertRow24Plain(uint8_t* __restrict destination, const uint32_t* __restrict source, uint32_t count) {
  if (count == 0) return;
  for (size_t i = 0; i + 1 < count; ++i) std::memcpy(destination + i * 3, &source[i], 4);
  uint32_t last = source[count - 1];
  uint8_t* at = destination + (count - 1) * size_t{3};
  at[0] = static_cast<uint8_t>(last);
  at[1] = static_cast<uint8_t>(last >> 8);
  at[2] = static_cast<uint8_t>(last >> 16);
}

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// 5-5-5 or 5-6-5 words of four pixels (32-bit lanes, each below 0x10000),
// shifts and masks only: (R >> 3) << 10 | (G >> 3) << 5 | B >> 3, or
// (R >> 3) << 11 | (G >> 2) << 5 | B >> 3.
template <bool Six>
inline __m128i HighColour4(__m128i p) {
  __m128i r = _mm_and_si128(_mm_srli_epi32(p, Six ? 8 : 9), _mm_set1_epi32(Six ? 0xF800 : 0x7C00));
  __m128i g = _mm_and_si128(_mm_srli_epi32(p, Six ? 5 : 6), _mm_set1_epi32(Six ? 0x07E0 : 0x03E0));
  __m128i b = _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x001F));
  __m128i v = _mm_or_si128(_mm_or_si128(r, g), b);
  // Signed packing keeps words up to 0x7FFF; the 5-6-5 ones are first made
  // their own signed value so that packing gives back the same 16 bits.
  return Six ? _mm_srai_epi32(_mm_slli_epi32(v, 16), 16) : v;
}

template <bool Six>
void HighColourRowSse2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i a = HighColour4<Six>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)));
    __m128i b = HighColour4<Six>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 4)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 2 * i), _mm_packs_epi32(a, b));
  }
  if (Six) VIDEO_ConvertRow16Plain(destination + 2 * i, source + i, count - i);
  else VIDEO_ConvertRow15Plain(destination + 2 * i, source + i, count - i);
}

// The same for eight pixels with two multiply-adds: the kept bits of each
// channel (masked) are weighted so that one shift right by 3 leaves blue and
// green in place in the low 16 bits and red scaled in the high ones, and the
// second multiply-add moves red up beside them:
//   5-6-5: low = (64 G' + B') >> 3, high = 32 R' >> 3, word = low + 64 high;
//   5-5-5: low = (32 G' + B') >> 3, high = 16 R' >> 3, word = low + 64 high.
template <bool Six>
__attribute__((target("avx2"))) inline __m256i HighColour8(__m256i p) {
  const __m256i keep = _mm256_set1_epi32(Six ? 0x00F8FCF8 : 0x00F8F8F8);
  const __m256i weights = _mm256_set1_epi32(Six ? 0x00204001 : 0x00102001);  // B 1, G 64|32, R 32|16, X 0
  __m256i scaled = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_and_si256(p, keep), weights), 3);
  return _mm256_madd_epi16(scaled, _mm256_set1_epi32(0x00400001));
}

template <bool Six>
__attribute__((target("avx2"))) void HighColourRowAvx2(uint8_t* destination, const uint32_t* source,
                                                        uint32_t count) {
  // Pointer steps keep the loop short (no index arithmetic per round).
  const uint32_t* end = source + (count & ~15u);
  for (; source != end; source += 16, destination += 32) {
    __m256i a = HighColour8<Six>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source)));
    __m256i b = HighColour8<Six>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 8)));
    // Unsigned packing works per 128-bit half; the permutation puts the four
    // groups of four words back in pixel order.
    __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination), words);
  }
  HighColourRowSse2<Six>(destination, source, count & 15u);
}

// Every 16-byte store carries four garbage bytes that the next store
// overwrites, so the vector loop stops while two more pixels follow.
void Row24Sse2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  uint32_t i = 0;
  for (; i + 6 <= count; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 3 * i),
                     SIMD_Pack24x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i))));
  VIDEO_ConvertRow24Plain(destination + 3 * i, source + i, count - i);
}

// Thirty-two pixels per three 32-byte stores, none of them overlapping: a
// shuffle packs each half of eight pixels into twelve bytes (words 0-2 and
// 4-6), and each store takes its words from two such groups by permutation
// and a blend.
__attribute__((target("avx2"))) void Row24Avx2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  const __m256i bytes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  // The packed words of a group are 0, 1, 2, 4, 5, 6 (3 and 7 are empty).
  const __m256i first = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 1);   // store 0: group 0, then group 1's first two
  const __m256i second = _mm256_setr_epi32(2, 4, 5, 6, 0, 1, 2, 4);  // store 1: group 1's last four, group 2's first four
  const __m256i third = _mm256_setr_epi32(5, 6, 0, 1, 2, 4, 5, 6);   // store 2: group 2's last two, group 3
  uint32_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const auto* in = reinterpret_cast<const __m256i*>(source + i);
    __m256i g0 = _mm256_shuffle_epi8(_mm256_loadu_si256(in), bytes);
    __m256i g1 = _mm256_shuffle_epi8(_mm256_loadu_si256(in + 1), bytes);
    __m256i g2 = _mm256_shuffle_epi8(_mm256_loadu_si256(in + 2), bytes);
    __m256i g3 = _mm256_shuffle_epi8(_mm256_loadu_si256(in + 3), bytes);
    auto* out = reinterpret_cast<__m256i*>(destination + 3 * i);
    _mm256_storeu_si256(out, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(g0, first),
                                                _mm256_permutevar8x32_epi32(g1, first), 0xC0));
    _mm256_storeu_si256(out + 1, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(g1, second),
                                                    _mm256_permutevar8x32_epi32(g2, second), 0xF0));
    _mm256_storeu_si256(out + 2, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(g2, third),
                                                    _mm256_permutevar8x32_epi32(g3, third), 0xFC));
  }
  Row24Sse2(destination + 3 * i, source + i, count - i);
}

}  // namespace
#else
namespace {

template <bool Six>
void HighColourRowSse2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  if (Six) VIDEO_ConvertRow16Plain(destination, source, count);
  else VIDEO_ConvertRow15Plain(destination, source, count);
}
template <bool Six>
void HighColourRowAvx2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  HighColourRowSse2<Six>(destination, source, count);
}
void Row24Sse2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  VIDEO_ConvertRow24Plain(destination, source, count);
}
void Row24Avx2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  VIDEO_ConvertRow24Plain(destination, source, count);
}

}  // namespace
#endif

namespace {

void ChooseRowLoops(SIMD_Set set) {
  switch (set) {
    case SIMD_AVX2:
      rowLoops = {HighColourRowAvx2<false>, HighColourRowAvx2<true>, Row24Avx2, SYS_StreamCopierFor(true)};
      break;
    case SIMD_SSE2:
      rowLoops = {HighColourRowSse2<false>, HighColourRowSse2<true>, Row24Sse2, SYS_StreamCopierFor(false)};
      break;
    default:
      rowLoops = {VIDEO_ConvertRow15Plain, VIDEO_ConvertRow16Plain, VIDEO_ConvertRow24Plain, SYS_StreamCopierFor(false)};
      break;
  }
}

const bool rowLoopsChosen = SIMD_AddChooser(ChooseRowLoops);

}  // namespace

void VIDEO_ConvertRow15(uint8_t* destination, const uint32_t* source, uint32_t count) {
  rowLoops.row15(destination, source, count);
}

void VIDEO_ConvertRow16(uint8_t* destination, const uint32_t* source, uint32_t count) {
  rowLoops.row16(destination, source, count);
}

void VIDEO_ConvertRow24(uint8_t* destination, const uint32_t* source, uint32_t count) {
  rowLoops.row24(destination, source, count);
}

void VIDEO_FlipFromMemory() {
  if (!GBL_Bits) {
    LOG_Error("GBL_Bits is NULL and view can't flip");
    return;
  }
  // The frame's place is known before the lock, so that the lock need not
  // keep what the frame covers.
  DD_SurfaceDesc desc{};
  DD_GetSurfaceDesc(VIDEO_BackBuffer, &desc);
  uint32_t depth = desc.rgbBitCount;
  if (depth == 16 && !(desc.redMask & 0x8000)) depth = 15;
  bool converted = depth == 15 || depth == 16 || depth == 24 || depth == 32;
  Placement place = PlaceFrame(desc, (depth + 1) / 8);
  if (!LockBackBuffer(&desc, converted ? &place.area : nullptr)) return;
  if (converted) ConvertFrame(desc, depth, place);
  VIDEO_LastResult = DD_Unlock(VIDEO_BackBuffer);
  if (VIDEO_LastResult == DDERR_SURFACELOST) {
    RestoreBoth();
    VIDEO_LastResult = DD_Unlock(VIDEO_BackBuffer);
  }
  LOG_VideoError("VIDEO_BackBuffer->Unlock, View flip!");
}

// The scaled frame keeps its shape: it is stretched onto the largest
// rectangle of the frame's shape in the middle of the screen or client area,
// black around it (a picture bent to a screen of another shape is wrong).
void VIDEO_FlipFromVideo() {
  if (SYS_IsWindowMinimised()) return;
  if (VIDEO_Windowed || GBL_Config.FixedScaled) {
    DD_Rect* target = nullptr;
    DD_Rect client;
    if (VIDEO_Windowed) {
      SYS_Rect window, area;
      SYS_GetWindowRect(&window);
      SYS_GetClientRect(&area);
      int32_t dx = window.left + SYS_CLIENT_LEFT, dy = window.top + SYS_CLIENT_TOP;
      client = DD_Rect{area.left + dx, area.top + dy, area.right + dx, area.bottom + dy};
      target = &client;
    }
    if (GBL_Config.FixedScaled) VIDEO_LastResult = DD_BltFitted(VIDEO_Primary, target, VIDEO_BackBuffer);
    else VIDEO_LastResult = DD_Blt(VIDEO_Primary, target, VIDEO_BackBuffer);
    if (VIDEO_LastResult == DDERR_SURFACELOST) RestoreBoth();
    return;
  }
  VIDEO_LastResult = DD_Flip(VIDEO_Primary, false);
  if (VIDEO_LastResult == DDERR_WASSTILLDRAWING) return;
  if (VIDEO_LastResult == DDERR_SURFACELOST) {
    RestoreBoth();
    return;
  }
  LOG_VideoError("Video flip!");
}

SYS_Icon* VIDEO_FrameIcon() {
  uint32_t icon[32 * 32];
  std::memset(icon, 0, sizeof(icon));
  uint32_t frameWidth = VIDEO_FrameWidth, frameHeight = VIDEO_FrameHeight;
  uint32_t rows = frameWidth ? std::min<uint32_t>(frameHeight * 32 / frameWidth, 32) : 0;
  if (rows > 0 && GBL_Bits) {
    uint32_t sx = frameWidth / 32, sy = frameHeight / rows, first = (32 - rows) / 2;
    for (uint32_t r = 0; r < rows; ++r) {
      uint32_t y = r * sy;
      if (y >= static_cast<uint32_t>(GBL_Height)) break;
      for (uint32_t c = 0; c < 32 && c * sx < static_cast<uint32_t>(GBL_Width); ++c)
        icon[(first + r) * 32 + c] = GBL_Bits[static_cast<size_t>(y) * GBL_Pitch + c * sx];
    }
  }
  return SYS_CreateIcon(icon);
}
