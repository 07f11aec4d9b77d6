// List: order, sorted insertion among equal keys, removal, bounded iteration.
#include "runtime/list.h"
#include "runtime/mem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Record {
  int value;
  void* pointer;  // records with pointers must stay aligned
};

std::vector<int> Walk(const List& list, bool sorted) {
  std::vector<int> values;
  ListIterator it;
  LIST_Begin(&it, &list);
  for (uint32_t i = 0; i < list.count; ++i) {
    void* data = LIST_CurrentData(&it);
    const Record* record = static_cast<const Record*>(sorted ? LIST_SortedRecord(data) : data);
    values.push_back(record->value);
    LIST_Next(&it);
  }
  return values;
}

TEST(List, AppendKeepsOrder) {
  List list;
  LIST_Init(&list);
  for (int v : {10, 20, 30}) {
    Record r{v, &list};
    LIST_Append(&list, &r, sizeof(r));
  }
  EXPECT_EQ(list.count, 3u);
  EXPECT_EQ(Walk(list, false), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(list.first->previous, nullptr);
  EXPECT_EQ(list.last->next, nullptr);
  LIST_Free(&list);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
}

TEST(List, SortedInsertPutsNewestFirstAmongEqualKeys) {
  List list;
  LIST_Init(&list);
  const int keys[] = {5, 1, 5, 3};
  for (int i = 0; i < 4; ++i) {
    Record r{i, nullptr};  // value = insertion index
    LIST_InsertSorted(&list, &r, sizeof(r), static_cast<uint32_t>(keys[i]));
  }
  // 1 (#1), 3 (#3), 5 (#2, the second 5), 5 (#0)
  EXPECT_EQ(Walk(list, true), (std::vector<int>{1, 3, 2, 0}));
  std::vector<uint32_t> seenKeys;
  for (ListNode* n = list.first; n; n = n->next) seenKeys.push_back(LIST_SortedKey(LIST_NodeData(n)));
  EXPECT_EQ(seenKeys, (std::vector<uint32_t>{1, 3, 5, 5}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(LIST_SortedRecord(LIST_NodeData(list.first))) % alignof(Record), 0u);
  LIST_Free(&list);
}

TEST(List, SortedKeysCompareUnsigned) {
  List list;
  LIST_Init(&list);
  Record r{0, nullptr};
  LIST_InsertSorted(&list, &r, sizeof(r), 0x80000000u);
  r.value = 1;
  LIST_InsertSorted(&list, &r, sizeof(r), 1u);
  EXPECT_EQ(Walk(list, true), (std::vector<int>{1, 0}));
  LIST_Free(&list);
}

TEST(List, RemoveFirstMiddleLastAndOnly) {
  List list;
  LIST_Init(&list);
  for (int v : {1, 2, 3, 4}) {
    Record r{v, nullptr};
    LIST_Append(&list, &r, sizeof(r));
  }
  LIST_Remove(&list, list.last);  // last of several: predecessor becomes last
  EXPECT_EQ(Walk(list, false), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(static_cast<Record*>(LIST_NodeData(list.last))->value, 3);
  EXPECT_EQ(list.last->next, nullptr);
  LIST_Remove(&list, list.first->next);  // middle
  EXPECT_EQ(Walk(list, false), (std::vector<int>{1, 3}));
  LIST_Remove(&list, list.first);  // first
  EXPECT_EQ(Walk(list, false), (std::vector<int>{3}));
  EXPECT_EQ(list.first->previous, nullptr);
  LIST_Remove(&list, list.first);  // only
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
}

TEST(List, IteratorStaysOnLastNodeAndToleratesRemovalOfCurrent) {
  List list;
  LIST_Init(&list);
  ListIterator it;
  LIST_Begin(&it, &list);
  EXPECT_EQ(LIST_Current(&it), nullptr);
  for (int v : {1, 2}) {
    Record r{v, nullptr};
    LIST_Append(&list, &r, sizeof(r));
  }
  LIST_Begin(&it, &list);
  LIST_Next(&it);
  ListNode* last = LIST_Current(&it);
  LIST_Next(&it);
  EXPECT_EQ(LIST_Current(&it), last);

  LIST_Begin(&it, &list);
  LIST_Remove(&list, LIST_Current(&it));  // the iterator kept the following node
  LIST_Next(&it);
  EXPECT_EQ(static_cast<Record*>(LIST_CurrentData(&it))->value, 2);
  LIST_Free(&list);
}

TEST(List, FreeOnEmptyListOnlyResetsFields) {
  List list{7, nullptr, nullptr};
  MEM_Statistics before = MEM_GetStatistics();
  LIST_Free(&list);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
}

}  // namespace
