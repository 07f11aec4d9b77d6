// Transformation buffer: remembers, per vertex of the object being drawn,
// whether it has been transformed and projected already, and keeps the
// result, so that a vertex shared by several faces is transformed once.
// Depends on: runtime (log, memory).
#pragma once
#include <cstdint>

class TW3D_TransformationBuffer {
 public:
  // `entries` vertices of `stride` floats each (the engine: 20000 x 4).
  TW3D_TransformationBuffer(uint32_t entries, uint32_t stride);
  ~TW3D_TransformationBuffer();
  TW3D_TransformationBuffer(const TW3D_TransformationBuffer&) = delete;
  TW3D_TransformationBuffer& operator=(const TW3D_TransformationBuffer&) = delete;

  // Marks the first vertexCount vertices as not done (the renderer, per object).
  void Reset(uint32_t vertexCount);
  // True when bit i of the done bits is set.
  bool IsDone(uint32_t i) const { return (doneBits[i >> 5] >> (i & 31)) & 1u; }
  // Sets bit i of the done bits.
  void SetDone(uint32_t i) { doneBits[i >> 5] |= 1u << (i & 31); }
  // Entry i: stride floats.
  float* Entry(uint32_t i) { return entries + static_cast<uintptr_t>(i) * stride; }

  uint32_t* doneBits;  // bit i: word i / 32, bit i mod 32
  float* entries;
  uint32_t stride;
  uint32_t capacity;   // number of entries
  uint32_t bitBytes;   // bytes of the done bits (whole 32-bit words)
};
