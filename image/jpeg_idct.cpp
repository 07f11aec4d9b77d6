// Inverse DCT (ITU-T T.81 A.3.3) in single precision: the reference sums and
// the AAN fast transform (Arai, Agui and Nakajima, as in the classic float
// implementation), both as eight 1-D transforms on the columns, then the rows.
// Depends on: nothing.
#include "image/jpeg_idct.h"

#include <cmath>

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

// One AAN 1-D inverse transform of eight vectors of 8 lanes: lane l of
// in[k] is frequency k of line l; out[n] receives sample n of every line.
void Aan8(const float in[8][8], float out[8][8]) {
  for (int l = 0; l < 8; ++l) {
    float tmp10 = in[0][l] + in[4][l], tmp11 = in[0][l] - in[4][l];
    float tmp13 = in[2][l] + in[6][l];
    float tmp12 = (in[2][l] - in[6][l]) * 1.414213562f - tmp13;
    float e0 = tmp10 + tmp13, e3 = tmp10 - tmp13, e1 = tmp11 + tmp12, e2 = tmp11 - tmp12;
    float z13 = in[5][l] + in[3][l], z10 = in[5][l] - in[3][l];
    float z11 = in[1][l] + in[7][l], z12 = in[1][l] - in[7][l];
    float o7 = z11 + z13;
    float t11 = (z11 - z13) * 1.414213562f;
    float z5 = (z10 + z12) * 1.847759065f;
    float t10 = 1.082392200f * z12 - z5;
    float t12 = -2.613125930f * z10 + z5;
    float o6 = t12 - o7, o5 = t11 - o6, o4 = t10 + o5;
    out[0][l] = e0 + o7;
    out[7][l] = e0 - o7;
    out[1][l] = e1 + o6;
    out[6][l] = e1 - o6;
    out[2][l] = e2 + o5;
    out[5][l] = e2 - o5;
    out[4][l] = e3 + o4;
    out[3][l] = e3 - o4;
  }
}

void Transpose(const float in[8][8], float out[8][8]) {
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) out[c][r] = in[r][c];
}

}  // namespace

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
  float columns[8][8], rows[8][8], result[8][8];
  Aan8(in, columns);         // columns[y][u]: sample row y at horizontal frequency u
  Transpose(columns, rows);  // rows[u][y]
  Aan8(rows, result);        // result[x][y]: the sample at row y, column x
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) samples[y * 8 + x] = result[x][y] + 128.0f;
}
