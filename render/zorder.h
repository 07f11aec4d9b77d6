// Z-order buffer: collects deferred triangles with a depth key and draws them
// later from the farthest to the nearest (painter's order, no z-buffer); among
// equal keys the later triangle first. Appending only records the triangle;
// Flush threads the draw list once, by one stable radix sort of the keys, or
// by the search-tree insertion that the sort reproduces exactly (the plain
// reference path, also taken for NaN keys, whose tree order no sort gives).
// Records (the triangle entry to run and its triangle record) start on 64-byte
// boundaries in one memory area. A full buffer (nodes or record memory) drops
// further triangles until the next Reset, with one logged line per frame.
// Flush shares the frame's rows among the worker pool's threads
// (runtime/parallel.h), each drawing every triangle in order over its rows.
// Depends on: render/raster.h (triangle entries), runtime (log, memory,
// worker pool), video/view.h (the frame's rows).
#pragma once
#include <cstdint>

#include "render/raster.h"

struct TW3D_ZNode {
  TW3D_ZNode* left;
  TW3D_ZNode* right;
  TW3D_ZNode* next;      // toward nearer triangles
  TW3D_ZNode* previous;
  uint8_t* record;       // routine identity, then the triangle record
  float key;             // mean camera depth
};

class TW3D_BufferZOrder {
 public:
  // `entries` nodes and `memory` bytes of records (the engine: 20000, 2000000).
  TW3D_BufferZOrder(uint32_t entries, uint32_t memory);
  ~TW3D_BufferZOrder();
  TW3D_BufferZOrder(const TW3D_BufferZOrder&) = delete;
  TW3D_BufferZOrder& operator=(const TW3D_BufferZOrder&) = delete;

  // Empties the buffer (a scene, before each frame's objects).
  void Reset();
  // Runs every record from the farthest to the nearest (threading the list
  // first when triangles came since the last Flush).
  void Flush();
  // Appends a deferred triangle: the entry, its record of `size` bytes and
  // its key. False (logged once per frame) when the buffer is full.
  bool Append(RASTER_Entry routine, const void* data, uint32_t size, float key);

  uint8_t* dataStart;
  uint8_t* nextRecordStart;
  uint8_t* writeCursor;
  TW3D_ZNode* nodes;
  TW3D_ZNode* nextFreeNode;
  TW3D_ZNode* root;
  TW3D_ZNode* first;
  TW3D_ZNode* last;
  uint32_t recordCount;
  uint32_t nodeCapacity;
  uint32_t memorySize;
  uint32_t dropped;      // triangles refused since the last Reset
  bool useTree = false;  // thread the list by tree insertion (reference path; tests, benchmarks)

 private:
  // Threads first, last, next and previous through the nodes in draw order.
  void Order();
  bool TreeOrder();
  bool SortOrder();

  bool ordered = true;   // the list holds every appended node
  bool nanKey = false;   // a NaN key came since the last Reset
  uint32_t* sortKeys = nullptr;  // radix sort work: keys and node numbers, two of each
  uint32_t* sortIndex = nullptr;
};
