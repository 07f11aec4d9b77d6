// The engine's working buffers are in place as soon as they are made (behind
// the loading screens): the first frame that writes one whole, the first 3D
// scene of a production, faults none of its pages in.
#include "render/transformation_buffer.h"
#include "render/zorder.h"
#include "render/zview.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>

namespace {

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

}  // namespace

TEST(WorkingBuffers, TheFirstWriteFaultsNoPagesIn) {
  // The engine's sizes: a depth buffer of a 1080p frame, 20000 ordered
  // triangles in 2 MB of records, 20000 transformed vertices of 4 floats.
  ZView* depth = ZVIEW_Create(1920, 1080, 1920, nullptr);
  ASSERT_NE(depth, nullptr);
  TW3D_BufferZOrder order(20000, 2000000);
  TW3D_TransformationBuffer transformed(20000, 4);
  ASSERT_NE(order.dataStart, nullptr);
  ASSERT_NE(transformed.entries, nullptr);
  struct Case {
    const char* name;
    void* bits;
    size_t bytes;
  };
  const Case cases[] = {
      {"depth buffer", depth->bits, size_t{1920} * 1080 * sizeof(float)},
      {"depth-order records", order.dataStart, 2000000},
      {"depth-order nodes", order.nodes, 20000 * sizeof(TW3D_ZNode)},
      {"transformed vertices", transformed.entries, size_t{20000} * 4 * sizeof(float)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long pages = static_cast<long>(c.bytes / 4096);
    long before = MinorFaults();
    std::memset(c.bits, 0x5A, c.bytes);
    long faults = MinorFaults() - before;
    EXPECT_LT(faults, pages / 20 + 2) << "of " << pages << " pages";
    EXPECT_EQ(static_cast<unsigned char*>(c.bits)[c.bytes - 1], 0x5A);
  }
  ZVIEW_Free(depth);
}
