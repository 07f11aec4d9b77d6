// Inverse DCT (ITU-T T.81 A.3.3) in single precision: the reference sums and
// the AAN fast transform (Arai, Agui and Nakajima, as in the classic float
// implementation): the reference on the columns, then the rows; the fast one
// on the rows, then the columns, so that its output needs no transposition.
// The vector versions of the fast one run the very same float operations, one
// line per lane, so they give the same bits (no fused multiply-add).
// Depends on: runtime/simd.h.
#include "image/jpeg_idct.h"
#include "runtime/simd.h"

#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

// cos((2x + 1) u π / 16) × C(u) / 2 for the reference, computed once.
struct CosineTable {
  float c[8][8];  // [x][u]
  CosineTable() {
    for (int x = 0; x < 8; ++x)
      for (int u = 0; u < 8; ++u) {
        double cu = u == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
        c[x][u] = static_cast<float>(cu * std::cos((2 * x + 1) * u * kPi / 16.0) / 2.0);
      }
  }
};

const CosineTable& Cosines() {
  static const CosineTable table;
  return table;
}

// One AAN 1-D inverse transform on values of type T, a float or a vector of
// floats (one line per lane): in[k] is frequency k, out[n] receives sample n.
template <class T>
__attribute__((always_inline)) inline void AanLine(const T in[8], T out[8]) {
  T tmp10 = in[0] + in[4], tmp11 = in[0] - in[4];
  T tmp13 = in[2] + in[6];
  T tmp12 = (in[2] - in[6]) * 1.414213562f - tmp13;
  T e0 = tmp10 + tmp13, e3 = tmp10 - tmp13, e1 = tmp11 + tmp12, e2 = tmp11 - tmp12;
  T z13 = in[5] + in[3], z10 = in[5] - in[3];
  T z11 = in[1] + in[7], z12 = in[1] - in[7];
  T o7 = z11 + z13;
  T t11 = (z11 - z13) * 1.414213562f;
  T z5 = (z10 + z12) * 1.847759065f;
  T t10 = 1.082392200f * z12 - z5;
  T t12 = -2.613125930f * z10 + z5;
  T o6 = t12 - o7, o5 = t11 - o6, o4 = t10 + o5;
  out[0] = e0 + o7;
  out[7] = e0 - o7;
  out[1] = e1 + o6;
  out[6] = e1 - o6;
  out[2] = e2 + o5;
  out[5] = e2 - o5;
  out[4] = e3 + o4;
  out[3] = e3 - o4;
}

// The transform of eight lines of 8 lanes: lane l of in[k] is frequency k of
// line l; out[n] receives sample n of every line.
__attribute__((always_inline)) inline void Aan8(const float in[8][8], float out[8][8]) {
  for (int l = 0; l < 8; ++l) {
    float line[8], samples[8];
    for (int k = 0; k < 8; ++k) line[k] = in[k][l];
    AanLine(line, samples);
    for (int n = 0; n < 8; ++n) out[n][l] = samples[n];
  }
}

void Transpose(const float in[8][8], float out[8][8]) {
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) out[c][r] = in[r][c];
}

}  // namespace

void JPEG_StoreSamples(const float* __restrict samples, uint8_t* __restrict out, int stride) {
#if defined(__SSE2__)
  for (int y = 0; y < 8; y += 2) {
    const float* row = samples + y * 8;
    __m128i a = _mm_cvtps_epi32(_mm_loadu_ps(row)), b = _mm_cvtps_epi32(_mm_loadu_ps(row + 4));
    __m128i c = _mm_cvtps_epi32(_mm_loadu_ps(row + 8)), d = _mm_cvtps_epi32(_mm_loadu_ps(row + 12));
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y * stride), bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (y + 1) * stride), _mm_srli_si128(bytes, 8));
  }
#else
  uint8_t bytes[64];
  for (int i = 0; i < 64; ++i) bytes[i] = JPEG_SampleByte(samples[i]);
  for (int y = 0; y < 8; ++y) std::memcpy(out + y * stride, bytes + y * 8, 8);
#endif
}

void JPEG_IdctFastScales(float scales[64]) {
  double aan[8];
  aan[0] = 1.0;
  for (int k = 1; k < 8; ++k) aan[k] = std::cos(k * kPi / 16.0) * std::sqrt(2.0);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) scales[r * 8 + c] = static_cast<float>(aan[r] * aan[c] / 8.0);
}

void JPEG_IdctReference(const float coefficients[64], float samples[64]) {
  const CosineTable& t = Cosines();
  float columns[64];
  for (int u = 0; u < 8; ++u)
    for (int y = 0; y < 8; ++y) {
      float sum = 0.0f;
      for (int v = 0; v < 8; ++v) sum += t.c[y][v] * coefficients[v * 8 + u];
      columns[y * 8 + u] = sum;
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      float sum = 0.0f;
      for (int u = 0; u < 8; ++u) sum += t.c[x][u] * columns[y * 8 + u];
      samples[y * 8 + x] = sum + 128.0f;
    }
}

void JPEG_IdctFast(const float scaledCoefficients[64], float samples[64]) {
  const float(*in)[8] = reinterpret_cast<const float(*)[8]>(scaledCoefficients);
  float rows[8][8], columns[8][8];
  Aan8(in, rows);               // rows[x][v]: sample column x of every coefficient row v
  Transpose(rows, columns);     // columns[v][x]
  Aan8(columns, reinterpret_cast<float(*)[8]>(samples));  // samples[y][x]
}

void JPEG_IdctBlockPlain(const int16_t coefficients[64], const float dequantise[64], uint8_t* out, int stride) {
  alignas(16) float block[64], samples[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<float>(coefficients[i]) * dequantise[i];
  block[0] += 128.0f;
  JPEG_IdctFast(block, samples);
  JPEG_StoreSamples(samples, out, stride);
}

namespace {

// The block step in use, set by the chooser for the instruction set in use.
void (*idctBlock)(const int16_t coefficients[64], const float dequantise[64], uint8_t* out,
                  int stride) = JPEG_IdctBlockPlain;

}  // namespace

#if defined(__x86_64__)
namespace {

using Vec4 = float __attribute__((vector_size(16)));
using Vec8 = float __attribute__((vector_size(32)));

// Four lines of the block as vectors (row k: in[k] holds lanes 4h .. 4h + 3)
// after the products with the dequantisation; 128 added to the first value.
inline void LoadQuarter(const int16_t* coefficients, const float* dequantise, int half, Vec4 in[8]) {
  for (int k = 0; k < 8; ++k) {
    __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coefficients + 8 * k + 4 * half));
    __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);  // sign-extended
    in[k] = reinterpret_cast<Vec4>(_mm_cvtepi32_ps(wide)) * reinterpret_cast<Vec4>(_mm_loadu_ps(dequantise + 8 * k + 4 * half));
  }
  if (half == 0) in[0] = reinterpret_cast<Vec4>(_mm_move_ss(reinterpret_cast<__m128>(in[0]),
                                                            _mm_add_ss(reinterpret_cast<__m128>(in[0]), _mm_set_ss(128.0f))));
}

// Transposes the 8 × 8 values held as two halves of four lanes per row.
inline void Transpose8(Vec4 low[8], Vec4 high[8]) {
  __m128 a[8], b[8];
  for (int k = 0; k < 8; ++k) {
    a[k] = reinterpret_cast<__m128>(low[k]);
    b[k] = reinterpret_cast<__m128>(high[k]);
  }
  _MM_TRANSPOSE4_PS(a[0], a[1], a[2], a[3]);
  _MM_TRANSPOSE4_PS(a[4], a[5], a[6], a[7]);
  _MM_TRANSPOSE4_PS(b[0], b[1], b[2], b[3]);
  _MM_TRANSPOSE4_PS(b[4], b[5], b[6], b[7]);
  // Row r of the result: lanes 0-3 come from rows 0-3 (quarter a for r < 4,
  // b for r >= 4), lanes 4-7 from rows 4-7.
  for (int r = 0; r < 4; ++r) {
    low[r] = reinterpret_cast<Vec4>(a[r]);
    high[r] = reinterpret_cast<Vec4>(a[r + 4]);
    low[r + 4] = reinterpret_cast<Vec4>(b[r]);
    high[r + 4] = reinterpret_cast<Vec4>(b[r + 4]);
  }
}

// Rounds two rows of samples to bytes (halves to even, clamped by the packing)
// and stores them 8 bytes each.
inline void StoreRows(const Vec4 lowA, const Vec4 highA, const Vec4 lowB, const Vec4 highB, uint8_t* out, int stride) {
  __m128i a = _mm_packs_epi32(_mm_cvtps_epi32(reinterpret_cast<__m128>(lowA)), _mm_cvtps_epi32(reinterpret_cast<__m128>(highA)));
  __m128i b = _mm_packs_epi32(_mm_cvtps_epi32(reinterpret_cast<__m128>(lowB)), _mm_cvtps_epi32(reinterpret_cast<__m128>(highB)));
  __m128i bytes = _mm_packus_epi16(a, b);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), _mm_srli_si128(bytes, 8));
}

void IdctBlockSse2(const int16_t coefficients[64], const float dequantise[64], uint8_t* out, int stride) {
  Vec4 low[8], high[8], lowOut[8], highOut[8];
  LoadQuarter(coefficients, dequantise, 0, low);
  LoadQuarter(coefficients, dequantise, 1, high);
  AanLine(low, lowOut);
  AanLine(high, highOut);
  Transpose8(lowOut, highOut);
  AanLine(lowOut, low);
  AanLine(highOut, high);
  for (int y = 0; y < 8; y += 2) StoreRows(low[y], high[y], low[y + 1], high[y + 1], out + y * stride, stride);
}

// The same with eight lanes per vector.
__attribute__((target("avx2"))) void IdctBlockAvx2(const int16_t coefficients[64], const float dequantise[64],
                                                   uint8_t* out, int stride) {
  Vec8 in[8], rows[8];
  for (int k = 0; k < 8; ++k) {
    __m256i wide = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * k)));
    in[k] = reinterpret_cast<Vec8>(_mm256_cvtepi32_ps(wide)) * _mm256_loadu_ps(dequantise + 8 * k);
  }
  __m256 first = reinterpret_cast<__m256>(in[0]);
  in[0] = reinterpret_cast<Vec8>(_mm256_blend_ps(first, _mm256_add_ps(first, _mm256_set1_ps(128.0f)), 1));
  AanLine(in, rows);
  // Transpose: pairs, then quads, then the two halves.
  __m256 t[8], u[8];
  for (int k = 0; k < 8; k += 2) {
    t[k] = _mm256_unpacklo_ps(reinterpret_cast<__m256>(rows[k]), reinterpret_cast<__m256>(rows[k + 1]));
    t[k + 1] = _mm256_unpackhi_ps(reinterpret_cast<__m256>(rows[k]), reinterpret_cast<__m256>(rows[k + 1]));
  }
  for (int k = 0; k < 8; k += 4) {
    u[k] = _mm256_shuffle_ps(t[k], t[k + 2], 0x44);
    u[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], 0xEE);
    u[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0x44);
    u[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0xEE);
  }
  for (int k = 0; k < 4; ++k) {
    in[k] = reinterpret_cast<Vec8>(_mm256_permute2f128_ps(u[k], u[k + 4], 0x20));
    in[k + 4] = reinterpret_cast<Vec8>(_mm256_permute2f128_ps(u[k], u[k + 4], 0x31));
  }
  AanLine(in, rows);
  // Bytes: four rows per packing; the permutation puts each row's 8 bytes together.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int y = 0; y < 8; y += 4) {
    __m256i ab = _mm256_packs_epi32(_mm256_cvtps_epi32(reinterpret_cast<__m256>(rows[y])),
                                    _mm256_cvtps_epi32(reinterpret_cast<__m256>(rows[y + 1])));
    __m256i cd = _mm256_packs_epi32(_mm256_cvtps_epi32(reinterpret_cast<__m256>(rows[y + 2])),
                                    _mm256_cvtps_epi32(reinterpret_cast<__m256>(rows[y + 3])));
    __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(ab, cd), order);
    __m128i first2 = _mm256_castsi256_si128(bytes), last2 = _mm256_extracti128_si256(bytes, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y * stride), first2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (y + 1) * stride), _mm_srli_si128(first2, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (y + 2) * stride), last2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (y + 3) * stride), _mm_srli_si128(last2, 8));
  }
}

void ChooseIdct(SIMD_Set set) {
  idctBlock = set == SIMD_AVX2 ? IdctBlockAvx2 : set == SIMD_SSE2 ? IdctBlockSse2 : JPEG_IdctBlockPlain;
}

}  // namespace
#else
namespace {

void ChooseIdct(SIMD_Set) { idctBlock = JPEG_IdctBlockPlain; }

}  // namespace
#endif

namespace {

const bool idctChosen = SIMD_AddChooser(ChooseIdct);

}  // namespace

void JPEG_IdctBlock(const int16_t coefficients[64], const float dequantise[64], uint8_t* out, int stride) {
  idctBlock(coefficients, dequantise, out, stride);
}
