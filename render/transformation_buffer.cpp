// Transformation buffer: a bit array of done vertices and their results.
#include "render/transformation_buffer.h"
#include "runtime/log.h"
#include "runtime/mem.h"

#include <cstring>

TW3D_TransformationBuffer::TW3D_TransformationBuffer(uint32_t count, uint32_t floats)
    : doneBits(nullptr), entries(nullptr), stride(floats), capacity(0), bitBytes(0) {
  LOG_Begin("Initializing TW3D_TransformationBuffer");
  LOG_Message("Entries: %i (%i)", count, floats);
  // entries / 8 + 1 bytes, rounded up to whole words since the bits are read as words.
  uint32_t bytes = (count / 8 + 1 + 3) & ~3u;
  doneBits = static_cast<uint32_t*>(GetMem(bytes));
  uint64_t entryBytes = static_cast<uint64_t>(count) * floats * sizeof(float);
  entries = entryBytes && entryBytes < 0x7FFFFFFF
                ? static_cast<float*>(GetMem(static_cast<uint32_t>(entryBytes)))
                : nullptr;
  if (doneBits && entries) {
    std::memset(doneBits, 0, bytes);
    // The entries are cleared too, so that the first frame that transforms
    // many vertices does not fault their pages in.
    std::memset(entries, 0, static_cast<size_t>(entryBytes));
    capacity = count;
    bitBytes = bytes;
  }
  LOG_End();
}

TW3D_TransformationBuffer::~TW3D_TransformationBuffer() {
  if (doneBits) FreeMem(doneBits);
  if (entries) FreeMem(entries);
}

void TW3D_TransformationBuffer::Reset(uint32_t vertexCount) {
  uint32_t bytes = vertexCount / 8 + 1;
  std::memset(doneBits, 0, bytes < bitBytes ? bytes : bitBytes);
}
