/*
 * Three templates hold the logic of a growing array, and the overloads at the end bind each table
 * type to its memory tag. A table is allocated, appended to and freed in that order, with the same
 * tag throughout.
 */
#include "base/records.h"

#include "base/context.h"
#include "base/tracked_memory.h"

namespace kelvo::internal {

namespace {

template <typename Row>
void alloc_rows(ConversionContext& ctx, RecordTable<Row>& t, int32_t capacity, const char* tag) {
  t.rows = tracked_alloc_array<Row>(ctx, static_cast<size_t>(capacity), tag);
  t.count = 0;
  t.capacity = capacity;
}

template <typename Row>
void append_row(ConversionContext& ctx, RecordTable<Row>& t, const Row& row, const char* tag) {
  // Relies on count being below capacity on entry, which the growth below restores after each
  // append. The initial capacity must be at least 1, since doubling 0 gives 0.
  t.rows[t.count] = row;
  t.count += 1;
  // With capacity 100, the 100th append fills row 99 and grows the table to 200 at once.
  if (t.count >= t.capacity) {
    t.capacity *= 2;
    // The rows may move here, so a pointer to a row must not be kept across an append.
    t.rows = tracked_realloc_array<Row>(ctx, t.rows, static_cast<size_t>(t.capacity), tag);
  }
}

template <typename Row>
void free_rows(ConversionContext& ctx, RecordTable<Row>& t, const char* tag) {
  tracked_free(ctx, t.rows, tag);
  t.rows = nullptr;
  t.count = 0;
  t.capacity = 0;
}

}  // namespace

void alloc_table(ConversionContext& ctx, TempoTable& t, int32_t c) { alloc_rows(ctx, t, c, kTempoTag); }
void alloc_table(ConversionContext& ctx, SyncTable& t, int32_t c) { alloc_rows(ctx, t, c, kSyncTag); }
void alloc_table(ConversionContext& ctx, MarkerTable& t, int32_t c) { alloc_rows(ctx, t, c, kMarkerTag); }
void free_table(ConversionContext& ctx, TempoTable& t) { free_rows(ctx, t, kTempoTag); }
void free_table(ConversionContext& ctx, SyncTable& t) { free_rows(ctx, t, kSyncTag); }
void free_table(ConversionContext& ctx, MarkerTable& t) { free_rows(ctx, t, kMarkerTag); }
void append_record(ConversionContext& ctx, TempoTable& t, const TempoRecord& r) { append_row(ctx, t, r, kTempoTag); }
void append_record(ConversionContext& ctx, SyncTable& t, const SyncRecord& r) { append_row(ctx, t, r, kSyncTag); }
void append_record(ConversionContext& ctx, MarkerTable& t, const MarkerRecord& r) { append_row(ctx, t, r, kMarkerTag); }

}  // namespace kelvo::internal
