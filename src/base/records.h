// Rows of the three cross-track tables that the track interpreter appends to
// and the song-level passes read. All times are absolute clocks from the
// start of the file, start_offset included; `track` is the 0-based ZMD track.
#pragma once

#include <cstdint>

namespace kelvo::internal {

struct ConversionContext;

struct TempoRecord {
  int32_t value;    // BPM (kinds 0, 1) or timer value (kinds 2, 3); negated for minus forms
  int32_t abstime;
  int32_t kind;     // 0 set BPM, 1 change BPM, 2 set timer, 3 change timer
  int32_t track;
  int32_t seq;      // ordinal among the track's commands at this time, from 1
};

struct SyncRecord {
  int32_t pos;      // wait: chunk offset of the next event's delta; send: ~sending track
  int32_t abstime;
  int32_t track;    // wait: own track; send: the track signalled
  int32_t release;  // wait: held-back delta, later the absolute release time; send: -1
  int32_t seq;
};

struct MarkerRecord {
  int32_t abstime;
  int32_t track;
  uint8_t flags;    // 1 "[!]", 2 "[@]"; 0 once used
};

template <typename Row>
struct RecordTable {
  Row* rows = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

using TempoTable = RecordTable<TempoRecord>;
using SyncTable = RecordTable<SyncRecord>;
using MarkerTable = RecordTable<MarkerRecord>;

inline constexpr const char* kTempoTag = "tempo";
inline constexpr const char* kSyncTag = "sync";
inline constexpr const char* kMarkerTag = "debug";

// Allocate with the initial capacity (100, 100, 60 rows) and count 0.
void alloc_table(ConversionContext& ctx, TempoTable& t, int32_t capacity);
void alloc_table(ConversionContext& ctx, SyncTable& t, int32_t capacity);
void alloc_table(ConversionContext& ctx, MarkerTable& t, int32_t capacity);
void free_table(ConversionContext& ctx, TempoTable& t);
void free_table(ConversionContext& ctx, SyncTable& t);
void free_table(ConversionContext& ctx, MarkerTable& t);

// Fills row `count`, adds 1, and doubles the capacity (same tag) when the
// count has reached it.
void append_record(ConversionContext& ctx, TempoTable& t, const TempoRecord& row);
void append_record(ConversionContext& ctx, SyncTable& t, const SyncRecord& row);
void append_record(ConversionContext& ctx, MarkerTable& t, const MarkerRecord& row);

}  // namespace kelvo::internal
