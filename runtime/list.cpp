// Linked list of copied records.
#include "runtime/list.h"
#include "runtime/mem.h"

#include <cstring>
#include <map>

// First node of every key of a sorted list.
struct ListIndex {
  std::map<uint32_t, ListNode*> firstOfKey;
};

namespace {

ListNode* NewNode(uint32_t dataSize) {
  auto* node = static_cast<ListNode*>(GetMem(static_cast<uint32_t>(sizeof(ListNode)) + dataSize));
  if (node) node->previous = node->next = nullptr;
  return node;
}

uint32_t KeyOf(ListNode* node) { return LIST_SortedKey(LIST_NodeData(node)); }

// The index of a sorted list, made on first use from the nodes already there.
ListIndex* IndexOf(List* list) {
  if (list->index) return list->index;
  list->index = new ListIndex;
  for (ListNode* node = list->last; node; node = node->previous) list->index->firstOfKey[KeyOf(node)] = node;
  return list->index;
}

// The first node whose key is >= key, or null when every key is lower; the
// index then records the new node as the first of its key.
ListNode* FirstNotBelow(List* list, uint32_t key, ListNode* newNode) {
  auto& firstOfKey = IndexOf(list)->firstOfKey;
  auto found = firstOfKey.lower_bound(key);
  ListNode* before = found == firstOfKey.end() ? nullptr : found->second;
  firstOfKey[key] = newNode;
  return before;
}

}  // namespace

List* LIST_Init(List* list) {
  list->count = 0;
  list->first = list->last = nullptr;
  list->index = nullptr;
  return list;
}

void LIST_Free(List* list) {
  ListNode* node = list->first;
  while (node) {
    ListNode* next = node->next;
    FreeMem(node);
    node = next;
  }
  delete list->index;
  LIST_Init(list);
}

void LIST_Append(List* list, const void* record, uint32_t size) {
  ListNode* node = NewNode(size);
  if (!node) return;
  if (size) std::memcpy(LIST_NodeData(node), record, size);
  node->previous = list->last;
  if (list->last) list->last->next = node;
  else list->first = node;
  list->last = node;
  ++list->count;
}

void LIST_InsertSorted(List* list, const void* record, uint32_t size, uint32_t key) {
  ListNode* node = NewNode(LIST_KEY_SLOT + size);
  if (!node) return;
  auto* data = static_cast<unsigned char*>(LIST_NodeData(node));
  std::memset(data, 0, LIST_KEY_SLOT);
  std::memcpy(data, &key, sizeof(key));
  if (size) std::memcpy(data + LIST_KEY_SLOT, record, size);

  ListNode* walk = FirstNotBelow(list, key, node);
  if (!walk) {  // after the last node (or into an empty list)
    node->previous = list->last;
    if (list->last) list->last->next = node;
    else list->first = node;
    list->last = node;
  } else {  // in front of the node where the walk stopped
    node->next = walk;
    node->previous = walk->previous;
    if (walk->previous) walk->previous->next = node;
    else list->first = node;
    walk->previous = node;
  }
  ++list->count;
}

void LIST_Remove(List* list, ListNode* node) {
  if (list->index) {
    // The next node takes over as the first of the key when it has the same key.
    auto& firstOfKey = list->index->firstOfKey;
    auto found = firstOfKey.find(KeyOf(node));
    if (found != firstOfKey.end() && found->second == node) {
      if (node->next && KeyOf(node->next) == found->first) found->second = node->next;
      else firstOfKey.erase(found);
    }
  }
  if (node == list->first) {
    if (node == list->last) {
      list->first = list->last = nullptr;
    } else {
      list->first = node->next;
      list->first->previous = nullptr;
    }
  } else {
    node->previous->next = node->next;
    if (node->next) node->next->previous = node->previous;
    if (node == list->last) list->last = node->previous;
  }
  FreeMem(node);
  --list->count;
}

void LIST_Begin(ListIterator* iterator, const List* list) {
  iterator->current = list->first;
  iterator->following = list->first ? list->first->next : nullptr;
}

void LIST_Next(ListIterator* iterator) {
  if (!iterator->following) return;
  iterator->current = iterator->following;
  iterator->following = iterator->current->next;
}

ListNode* LIST_Current(const ListIterator* iterator) { return iterator->current; }

void* LIST_CurrentData(const ListIterator* iterator) { return LIST_NodeData(iterator->current); }

void* LIST_NodeData(ListNode* node) { return node ? reinterpret_cast<unsigned char*>(node) + sizeof(ListNode) : nullptr; }

uint32_t LIST_SortedKey(const void* data) {
  uint32_t key;
  std::memcpy(&key, data, sizeof(key));
  return key;
}

void* LIST_SortedRecord(void* data) { return static_cast<unsigned char*>(data) + LIST_KEY_SLOT; }
