// Z-order buffer: bump allocation of nodes and records; the draw list, from
// the largest key to the smallest, threaded at Flush by a stable radix sort or
// by the search-tree insertion it reproduces.
#include "render/zorder.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "runtime/parallel.h"
#include "video/view.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr uintptr_t kRecordAlign = 64;
constexpr uint32_t kIdentitySize = sizeof(RASTER_Entry);

// Links a new node into the list just before `at`.
void LinkBefore(TW3D_BufferZOrder& b, TW3D_ZNode* node, TW3D_ZNode* at) {
  node->next = at;
  node->previous = at->previous;
  if (at->previous) at->previous->next = node;
  else b.first = node;
  at->previous = node;
}

// Links a new node into the list just after `at`.
void LinkAfter(TW3D_BufferZOrder& b, TW3D_ZNode* node, TW3D_ZNode* at) {
  node->previous = at;
  node->next = at->next;
  if (at->next) at->next->previous = node;
  else b.last = node;
  at->next = node;
}

// Tree insertion: key >= node's key goes left (drawn earlier), else right.
// The list is the tree in order: keys from the largest down, and a key equal
// to an earlier one lands in that node's left subtree, so before it.
void Insert(TW3D_BufferZOrder& b, TW3D_ZNode* node) {
  if (!b.root) {
    b.root = b.first = b.last = node;
    return;
  }
  TW3D_ZNode* at = b.root;
  for (;;) {
    if (node->key >= at->key) {
      if (!at->left) {
        at->left = node;
        LinkBefore(b, node, at);
        return;
      }
      at = at->left;
    } else {
      if (!at->right) {
        at->right = node;
        LinkAfter(b, node, at);
        return;
      }
      at = at->right;
    }
  }
}

// A key as an unsigned number that orders like the float, largest float
// first: -0 counts as +0 (they compare equal), then negatives are reversed
// and positives put above them, and the whole flipped. Not for NaN.
inline uint32_t DescendingKey(float key) {
  uint32_t bits = std::bit_cast<uint32_t>(key + 0.0f);
  uint32_t ascending = bits ^ (static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31) | 0x80000000u);
  return ~ascending;
}

// One stable counting pass on the byte at `shift`: from (keys, index) to (toKeys, toIndex).
void RadixPass(const uint32_t* keys, const uint32_t* index, uint32_t* toKeys, uint32_t* toIndex, uint32_t n,
               const uint32_t count[256], int shift) {
  uint32_t start[256];
  for (uint32_t b = 0, sum = 0; b < 256; ++b) {
    start[b] = sum;
    sum += count[b];
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t at = start[(keys[i] >> shift) & 0xFF]++;
    toKeys[at] = keys[i];
    toIndex[at] = index[i];
  }
}

}  // namespace

TW3D_BufferZOrder::TW3D_BufferZOrder(uint32_t entries, uint32_t memory)
    : nodeCapacity(0), memorySize(0), dropped(0) {
  LOG_Begin("Initializing TW3D_BufferZOrder");
  LOG_Message("Memory: %i Entries: %i", memory, entries);
  dataStart = memory ? static_cast<uint8_t*>(GetMem(memory)) : nullptr;
  uint64_t nodeBytes = static_cast<uint64_t>(entries) * sizeof(TW3D_ZNode);
  nodes = nodeBytes && nodeBytes < 0x7FFFFFFF
              ? static_cast<TW3D_ZNode*>(GetMem(static_cast<uint32_t>(nodeBytes)))
              : nullptr;
  if (dataStart && nodes) {
    nodeCapacity = entries;
    memorySize = memory;
    // Work space of the sort; without it the tree threads the list.
    sortKeys = new (std::nothrow) uint32_t[size_t{entries} * 2];
    sortIndex = new (std::nothrow) uint32_t[size_t{entries} * 2];
    // Everything is cleared while the scenes load, so that the first frame
    // with many triangles does not fault the pages in.
    std::memset(dataStart, 0, memory);
    std::memset(nodes, 0, static_cast<size_t>(nodeBytes));
    if (sortKeys) std::memset(sortKeys, 0, sizeof(uint32_t) * size_t{entries} * 2);
    if (sortIndex) std::memset(sortIndex, 0, sizeof(uint32_t) * size_t{entries} * 2);
  }
  Reset();
  LOG_End();
}

TW3D_BufferZOrder::~TW3D_BufferZOrder() {
  if (dataStart) FreeMem(dataStart);
  if (nodes) FreeMem(nodes);
  delete[] sortKeys;
  delete[] sortIndex;
}

void TW3D_BufferZOrder::Reset() {
  nextRecordStart = writeCursor = dataStart;
  root = first = last = nullptr;
  recordCount = 0;
  nextFreeNode = nodes;
  dropped = 0;
  ordered = true;
  nanKey = false;
}

// Inserts every node, in the order they came, into a fresh tree.
bool TW3D_BufferZOrder::TreeOrder() {
  root = first = last = nullptr;
  for (uint32_t i = 0; i < recordCount; ++i) {
    TW3D_ZNode* node = &nodes[i];
    node->left = node->right = node->next = node->previous = nullptr;
    Insert(*this, node);
  }
  return true;
}

// The same order by sorting: descending keys, and equal keys with the later
// node first (the nodes go in from the last one and the sort is stable). One
// pass per key byte, passing over bytes that every key shares.
bool TW3D_BufferZOrder::SortOrder() {
  if (!sortKeys || !sortIndex) return false;
  uint32_t n = recordCount;
  uint32_t *keys = sortKeys, *index = sortIndex, *otherKeys = sortKeys + n, *otherIndex = sortIndex + n;
  uint32_t count[4][256] = {};
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t key = DescendingKey(nodes[n - 1 - i].key);
    keys[i] = key;
    index[i] = n - 1 - i;
    for (int b = 0; b < 4; ++b) ++count[b][(key >> (8 * b)) & 0xFF];
  }
  for (int b = 0; b < 4; ++b) {
    if (count[b][(keys[0] >> (8 * b)) & 0xFF] == n) continue;  // the same byte everywhere
    RadixPass(keys, index, otherKeys, otherIndex, n, count[b], 8 * b);
    std::swap(keys, otherKeys);
    std::swap(index, otherIndex);
  }
  root = nullptr;
  first = &nodes[index[0]];
  last = &nodes[index[n - 1]];
  TW3D_ZNode* previous = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    TW3D_ZNode* node = &nodes[index[i]];
    node->left = node->right = nullptr;
    node->previous = previous;
    node->next = i + 1 < n ? &nodes[index[i + 1]] : nullptr;
    previous = node;
  }
  return true;
}

void TW3D_BufferZOrder::Order() {
  ordered = true;
  if (recordCount == 0) {
    root = first = last = nullptr;
    return;
  }
  if (useTree || nanKey || !SortOrder()) TreeOrder();
}

void TW3D_BufferZOrder::Flush() {
  if (!ordered) Order();
  // Each thread of the worker pool draws every triangle in order over its own
  // band of rows (RASTER_SetRows): one thread draws them all at once.
  PARALLEL_For(0, std::max(GBL_Height, 1), 0, [this](int32_t top, int32_t bottom) {
    bool band = top > 0 || bottom < GBL_Height;
    if (band) RASTER_SetRows(top, bottom);
    for (TW3D_ZNode* node = first; node; node = node->next) {
      RASTER_Entry routine;
      std::memcpy(&routine, node->record, sizeof(routine));
      routine(node->record + kIdentitySize);
    }
    if (band) RASTER_SetRows(0, RASTER_ALL_ROWS);
  });
}

bool TW3D_BufferZOrder::Append(RASTER_Entry routine, const void* data, uint32_t size, float key) {
  uintptr_t used = static_cast<uintptr_t>(nextRecordStart - dataStart);
  bool roomForNode = static_cast<uint32_t>(nextFreeNode - nodes) < nodeCapacity;
  if (!roomForNode || used + kIdentitySize + size > memorySize) {
    if (dropped++ == 0)
      LOG_Message("TW3D_BufferZOrder: buffer full (%u triangles), dropping triangles", recordCount);
    return false;
  }
  std::memcpy(nextRecordStart, &routine, kIdentitySize);
  writeCursor = nextRecordStart + kIdentitySize;
  std::memcpy(writeCursor, data, size);
  writeCursor += size;
  TW3D_ZNode* node = nextFreeNode++;
  *node = TW3D_ZNode{nullptr, nullptr, nullptr, nullptr, nextRecordStart, key};
  ordered = false;
  nanKey |= key != key;
  uintptr_t end = static_cast<uintptr_t>(writeCursor - dataStart);
  end = (end + kRecordAlign - 1) & ~(kRecordAlign - 1);
  nextRecordStart = dataStart + (end < memorySize ? end : memorySize);
  recordCount++;
  return true;
}
