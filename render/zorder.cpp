// Z-order buffer: bump allocation of nodes and records, tree insertion that
// keeps the list sorted from the largest key to the smallest.
#include "render/zorder.h"
#include "runtime/log.h"
#include "runtime/mem.h"

#include <cstring>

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
  }
  Reset();
  LOG_End();
}

TW3D_BufferZOrder::~TW3D_BufferZOrder() {
  if (dataStart) FreeMem(dataStart);
  if (nodes) FreeMem(nodes);
}

void TW3D_BufferZOrder::Reset() {
  nextRecordStart = writeCursor = dataStart;
  root = first = last = nullptr;
  recordCount = 0;
  nextFreeNode = nodes;
  dropped = 0;
}

void TW3D_BufferZOrder::Flush() {
  for (TW3D_ZNode* node = first; node; node = node->next) {
    RASTER_Entry routine;
    std::memcpy(&routine, node->record, sizeof(routine));
    routine(node->record + kIdentitySize);
  }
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
  Insert(*this, node);
  uintptr_t end = static_cast<uintptr_t>(writeCursor - dataStart);
  end = (end + kRecordAlign - 1) & ~(kRecordAlign - 1);
  nextRecordStart = dataStart + (end < memorySize ? end : memorySize);
  recordCount++;
  return true;
}
