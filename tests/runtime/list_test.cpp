// List: order, sorted insertion among equal keys, removal, bounded iteration.
#include "runtime/list.h"
#include "runtime/mem.h"

#include "tests/support/cpu_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

struct Record {
  int value;
  void* pointer;  // records with pointers must stay aligned
};

// The flag must match how the list was filled: nodes from LIST_InsertSorted carry a key along with
// the record, so their data has to go through LIST_SortedRecord, while appended nodes hold the
// record directly.
std::vector<int> Walk(const List& list, bool sorted) {
  std::vector<int> values;
  ListIterator it;
  LIST_Begin(&it, &list);
  // Bounded by the count because LIST_Next stays on the last node; a loop waiting for a null node
  // would never end.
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
  // Step by step the keys become 5, then 1 5, then 1 5 5 with the newer 5 in front, and finally 1
  // 3 5 5.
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
  // Key and record share the node's data, so the record must start at an offset that keeps its
  // pointer member aligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(LIST_SortedRecord(LIST_NodeData(list.first))) % alignof(Record), 0u);
  LIST_Free(&list);
}

TEST(List, SortedKeysCompareUnsigned) {
  List list;
  LIST_Init(&list);
  Record r{0, nullptr};
  // As a signed number this key would be negative and sort in front of 1; compared unsigned, it
  // goes behind.
  LIST_InsertSorted(&list, &r, sizeof(r), 0x80000000u);
  // Reusing the same variable also shows that the list keeps copies: the record stored first must
  // still hold 0.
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
  // The remaining node is first and last at once, so its removal has to clear both ends of the
  // list.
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
  // The iterator was started on the empty list and has no current node, so it has to begin again
  // now that there are nodes.
  LIST_Begin(&it, &list);
  LIST_Next(&it);
  ListNode* last = LIST_Current(&it);
  LIST_Next(&it);
  EXPECT_EQ(LIST_Current(&it), last);

  LIST_Begin(&it, &list);
  LIST_Remove(&list, LIST_Current(&it));  // the iterator kept the following node
  // Steps to the node remembered earlier, without reading the removed one. Until this call the
  // current node must not be used.
  LIST_Next(&it);
  EXPECT_EQ(static_cast<Record*>(LIST_CurrentData(&it))->value, 2);
  LIST_Free(&list);
}

TEST(List, FreeOnEmptyListOnlyResetsFields) {
  // A count of 7 without any nodes: freeing has to follow the links, since a loop that trusted the
  // count would run into null.
  List list{7, nullptr, nullptr, nullptr};
  MEM_Statistics before = MEM_GetStatistics();
  LIST_Free(&list);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
}

// Sorted insertion checked against a plain model of the rule: each record goes
// in front of the first one whose key is not lower. Some rounds remove a
// random node, which must not confuse where the next insertion looks.
struct KeyOrder {
  const char* what;
  // Keys may follow the insertion index, the round's random generator, or neither.
  std::function<uint32_t(int, std::mt19937&)> key;  // key of insertion i
  bool removals;
};

TEST(List, SortedInsertMatchesTheRuleForEveryArrivalOrder) {
  const KeyOrder orders[] = {
      {"ascending", [](int i, std::mt19937&) { return static_cast<uint32_t>(i); }, false},
      {"descending", [](int i, std::mt19937&) { return static_cast<uint32_t>(1000 - i); }, false},
      {"one key", [](int, std::mt19937&) { return 7u; }, false},
      {"runs of equal keys", [](int i, std::mt19937&) { return static_cast<uint32_t>(i / 5); }, false},
      {"sawtooth", [](int i, std::mt19937&) { return static_cast<uint32_t>(i % 7); }, false},
      {"random few keys", [](int, std::mt19937& r) { return static_cast<uint32_t>(r() % 6); }, false},
      {"random wide keys", [](int, std::mt19937& r) { return static_cast<uint32_t>(r()); }, false},
      {"random with removals", [](int, std::mt19937& r) { return static_cast<uint32_t>(r() % 9); }, true},
      {"runs with removals", [](int i, std::mt19937&) { return static_cast<uint32_t>(i / 4); }, true},
  };
  for (const KeyOrder& order : orders) {
    SCOPED_TRACE(order.what);
    // A fixed seed, set anew for each order, makes a failing round repeatable and independent of
    // the rounds before it.
    std::mt19937 random(99);
    List list;
    LIST_Init(&list);
    std::vector<std::pair<uint32_t, int>> model;  // key, record value
    for (int i = 0; i < 300; ++i) {
      uint32_t key = order.key(i, random);
      Record r{i, nullptr};
      LIST_InsertSorted(&list, &r, sizeof(r), key);
      // With keys 1 3 5 in the model, a new 3 goes in front of the old 3, and a 6 finds no such
      // entry and goes to the end.
      auto at = std::find_if(model.begin(), model.end(), [&](const auto& m) { return m.first >= key; });
      model.insert(at, {key, i});
      // About every third insertion is followed by a removal, which can hit the node just
      // inserted. The model holds at least that record here, so the modulo below never divides by
      // zero.
      if (order.removals && random() % 3 == 0) {
        size_t index = random() % model.size();
        ListNode* node = list.first;
        // The model has no node pointers, so the same position is reached by counting links from
        // the first node.
        for (size_t n = 0; n < index; ++n) node = node->next;
        LIST_Remove(&list, node);
        model.erase(model.begin() + static_cast<long>(index));
      }
    }
    std::vector<int> expected;
    for (const auto& m : model) expected.push_back(m.second);
    ASSERT_EQ(Walk(list, true), expected);
    ASSERT_EQ(list.count, model.size());
    // The links agree in both directions.
    ListNode* back = list.last;
    // The index runs from size - 1 down to 0 while the node moves backwards, so after the first
    // record the pointer must have become null.
    for (size_t n = model.size(); n-- > 0; back = back->previous)
      ASSERT_EQ(static_cast<Record*>(LIST_SortedRecord(LIST_NodeData(back)))->value, expected[n]);
    EXPECT_EQ(back, nullptr);
    LIST_Free(&list);
  }
}

// Builds a sorted list of `count` records with keys from `key`, then frees it.
void BuildSorted(int count, const std::function<uint32_t(int)>& key) {
  List list;
  LIST_Init(&list);
  for (int i = 0; i < count; ++i) {
    Record r{i, nullptr};
    LIST_InsertSorted(&list, &r, sizeof(r), key(i));
  }
  LIST_Free(&list);
}

TEST(List, RecordsInKeyOrderAreInsertedInLinearTime) {
  // Walking from the first node every time made these quadratic: 60000
  // records took thousands of times longer than 60000 in descending order.
  const int count = 60000;
  // Ascending keys belong at the end. Keys divided by 1000 form 60 runs, where a new record goes
  // in front of its run, up to 999 nodes before the end. Alternating 0 and 1 makes the insertion
  // point jump between the front and the middle of the list.
  const std::pair<const char*, std::function<uint32_t(int)>> orders[] = {
      {"ascending", [](int i) { return static_cast<uint32_t>(i); }},
      {"runs of equal keys", [](int i) { return static_cast<uint32_t>(i / 1000); }},
      {"two interleaved layers", [](int i) { return static_cast<uint32_t>(i % 2); }},
  };
  // Keys falling from 60000 to 1 always belong in front of the first node, so this baseline needs
  // no search.
  auto benign = [&] { BuildSorted(count, [&](int i) { return static_cast<uint32_t>(count - i); }); };
  for (const auto& [what, key] : orders) {
    double ratio = CpuTimeRatio([&] { BuildSorted(count, key); }, benign);
    // A search from the front would take about 60000 * 60000 / 2 = 1.8 billion steps for ascending
    // keys. A ratio of CPU times leaves out the machine's speed, and 10 allows for noise.
    EXPECT_LT(ratio, 10.0) << what;
  }
}

}  // namespace
