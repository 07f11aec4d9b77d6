// List: doubly linked list of copied fixed-size records, plain (append) or sorted
// by an unsigned 32-bit key. Nodes come from GetMem.
// In a sorted list a node's data is the key in an 8-byte slot (4 bytes of key,
// 4 of padding, so that records holding pointers stay aligned on a 64-bit
// machine) followed by the record; LIST_SortedRecord skips the slot.
// Depends on: mem.h; the index uses the C++ library's ordered map.
#pragma once
#include <cstdint>

struct ListNode {
  ListNode* previous;  // null for the first node
  ListNode* next;      // null for the last node
  // the data follows the two links
};

struct ListIndex;  // sorted lists: where each key's first node is

struct List {
  uint32_t count;
  ListNode* first;
  ListNode* last;
  // Sorted lists: the first node of each key, made by the first
  // LIST_InsertSorted and freed by LIST_Free; null for plain lists.
  ListIndex* index;
};

struct ListIterator {
  ListNode* current;
  ListNode* following;  // the current node's successor, taken when moving onto it
};

constexpr uint32_t LIST_KEY_SLOT = 8;

// Empties the fields without freeing anything (not even a sorted list's
// index: free a list with LIST_Free); returns the list.
List* LIST_Init(List* list);
// Frees every node and the index, then empties the fields.
void LIST_Free(List* list);
// Appends a copy of the record.
void LIST_Append(List* list, const void* record, uint32_t size);
// Inserts a copy of the record before the first node whose key is >= key
// (so among equal keys the newest comes first), or at the end. The list's
// index finds that node in O(log k) for k different keys, whatever the order
// in which the records arrive.
void LIST_InsertSorted(List* list, const void* record, uint32_t size, uint32_t key);
// Unlinks and frees a node.
void LIST_Remove(List* list, ListNode* node);
// Puts the iterator on the first node (null for an empty list).
void LIST_Begin(ListIterator* iterator, const List* list);
// Moves to the following node; stays on the last node. Loops are bounded by the count.
void LIST_Next(ListIterator* iterator);
// The current node.
ListNode* LIST_Current(const ListIterator* iterator);
// The current node's data.
void* LIST_CurrentData(const ListIterator* iterator);
// A node's data.
void* LIST_NodeData(ListNode* node);
// A sorted node's key, read from its data.
uint32_t LIST_SortedKey(const void* data);
// The record that follows the key slot in a sorted node's data.
void* LIST_SortedRecord(void* data);
