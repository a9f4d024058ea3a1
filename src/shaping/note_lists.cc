/*
 * Edits and compares note lists in place; every scan stops at the first 0xFF or after eight slots,
 * so a full list needs no end byte.
 */
#include "shaping/note_lists.h"

namespace kelvo::internal {

int list_count(const uint8_t* list) {
  int n = 0;
  while (n < kListSlots && list[n] != kNoNote) ++n;
  return n;
}

bool list_contains(const uint8_t* list, uint8_t note) {
  for (int i = 0; i < kListSlots && list[i] != kNoNote; ++i)
    if (list[i] == note) return true;
  return false;
}

void list_add(uint8_t* list, uint8_t note) {
  int n = list_count(list);
  if (n >= kListSlots || list_contains(list, note)) return;
  list[n] = note;
  // The end mark moves up one slot; an eighth note writes none, as the slot bound ends the list.
  if (n + 1 < kListSlots) list[n + 1] = kNoNote;
}

void list_remove_all(uint8_t* list, const uint8_t* other) {
  if (list_empty(other)) return;
  int n = list_count(list);
  int kept = 0;
  // kept never passes i, so no note is overwritten before it is read.
  for (int i = 0; i < n; ++i)
    if (!list_contains(other, list[i])) list[kept++] = list[i];
  // Clears the freed tail: 60 64 67 without 64 leaves 60 67, then 0xFF in slot 2.
  for (int i = kept; i < n; ++i) list[i] = kNoNote;
}

static void sort_notes(uint8_t* list, int n) {
  for (int i = 1; i < n; ++i) {
    uint8_t v = list[i];
    int j = i;
    for (; j > 0 && list[j - 1] > v; --j) list[j] = list[j - 1];
    list[j] = v;
  }
}

bool notes_differ(uint8_t* a, uint8_t* b) {
  int na = list_count(a);
  int nb = list_count(b);
  // Stays ahead of the count test, so a is in order even when the counts differ.
  sort_notes(a, na);
  if (na != nb) return true;
  sort_notes(b, nb);
  for (int i = 0; i < na; ++i)
    if (a[i] != b[i]) return true;
  return false;
}

}  // namespace kelvo::internal
