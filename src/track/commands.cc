// The command set of the track interpreter: one table of which handler
// serves which byte and how many argument bytes follow it, and the commands
// that have no MIDI counterpart and only leave a note on the progress line.
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "track/command_set.h"
#include "track/handlers.h"
#include "track/note_command.h"

namespace kelvo::internal {

namespace {

// A command the converter does not carry over: its text, and the argument
// bytes it skips.
struct ConsoleNote {
  uint8_t command;
  int args;
  const char* text;
};

constexpr ConsoleNote kConsoleNotes[] = {
    {0x82, 0, msg::kCmdAtO},           {0x9B, 2, msg::kCmdY2},
    {0xA1, 1, msg::kCmdToneSwitch},    {0xA2, 1, msg::kCmdAdpcm},
    {0xA5, 1, msg::kCmdY15},           {0xA9, 1, msg::kCmdAdpcm},
    {0xB7, 1, msg::kCmdAdpcm},         {0xB8, 1, msg::kCmdAdpcm},
    {0xBA, 8, msg::kCmdOldSwitches},   {0xCE, 1, msg::kCmdJ},
    {0xCF, 0, msg::kCmdLoneRepeatByte}, {0xD5, 2, msg::kCmdQueryMn},
    {0xD7, 2, msg::kCmdQueryMn},       {0xD8, 2, msg::kCmdQueryMn},
    {0xE9, 1, msg::kCmdOldAtS},
};

void cmd_console_note(ConversionContext& ctx, TrackState& ts, uint8_t command) {
  for (const ConsoleNote& note : kConsoleNotes) {
    if (note.command != command) continue;
    put_to(ctx.messages, note.text);
    ts.read_pos += note.args;
    return;
  }
}

void cmd_nothing(ConversionContext&, TrackState&, uint8_t) {}

// C0H k: the structure sub-commands belong to the repeat commands, 11 and
// 12 are the marks; the others have no meaning.
void cmd_sub_command(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint8_t k = take_byte(ts);
  if (k <= 2) {
    put_to(ctx.messages, msg::kCmdReserved);
  } else if (k <= 10) {
    run_structure_command(ctx, ts, k);
  } else if (k <= 12) {
    write_mark(ctx, ts, k);
  } else {
    put_to(ctx.messages, msg::kCmdEmptySub);
  }
}

// The commands with a MIDI counterpart or a role in the track's structure:
// bytes first..last, their argument bytes, their handler.
struct CommandRow {
  uint8_t first;
  uint8_t last;
  int8_t args;
  CommandHandler handler;
};

constexpr CommandRow kCommandRows[] = {
    {0x00, 0x80, 2, note_or_rest_command},
    {0x83, 0x83, 0, cmd_sync_wait},
    {0x84, 0x84, 0, cmd_restore_velocity},
    {0x90, 0x95, 2, cmd_tempo},
    {0x96, 0x97, 2, cmd_relative_bend},
    {0x98, 0x98, 2, cmd_waveforms},
    {0x99, 0x99, 2, cmd_modes},
    {0x9A, 0x9A, 3, cmd_amp_controller},
    {0x9C, 0x9C, 2, cmd_sync},
    {0xA0, 0xA0, 1, cmd_program_change},
    {0xA3, 0xA3, 1, cmd_set_channel},
    {0xA4, 0xA4, 1, cmd_amp_table_controller},
    {0xA6, 0xA6, 1, cmd_fade},
    {0xA7, 0xA7, 1, cmd_damper},
    {0xA8, 0xA8, 1, cmd_bend_range},
    {0xAA, 0xAB, 1, cmd_volume},
    {0xAC, 0xAC, 1, cmd_release_mode},
    {0xAD, 0xAD, 1, cmd_key_on},
    {0xAE, 0xAE, 1, cmd_amp_depth},
    {0xAF, 0xAF, 1, cmd_sync_send},
    {0xB0, 0xB0, 0, cmd_volume_off},
    {0xB1, 0xB3, 0, cmd_pan_fixed},
    {0xB4, 0xB4, 1, cmd_pan},
    {0xB5, 0xB5, 2, cmd_controller},
    {0xB6, 0xB6, 1, cmd_volume},
    {0xB9, 0xB9, 1, cmd_velocity},
    {0xBB, 0xBB, 1, cmd_pitch_switch},
    {0xBC, 0xBC, 1, cmd_amp_switch},
    {0xBD, 0xBD, 1, cmd_slide_switch},
    {0xBE, 0xBE, 1, cmd_pressure_switch},
    {0xBF, 0xBF, 0, cmd_release_all},
    {0xC0, 0xC0, kArgsVary, cmd_sub_command},
    {0xC1, 0xC1, 2, repeat_start},
    {0xC2, 0xC2, kArgsVary, repeat_end},
    {0xC3, 0xC3, kArgsVary, repeat_ending},
    {0xC4, 0xC4, kArgsVary, repeat_exit},
    {0xC5, 0xC5, 1, cmd_bend_legato},
    {0xC7, 0xC7, 1, cmd_enables},
    {0xC8, 0xC9, 1, cmd_pan_relative},
    {0xCA, 0xCB, 1, cmd_velocity},
    {0xCC, 0xCC, 1, cmd_fade},
    {0xCD, 0xCD, 1, cmd_held_key_on},
    {0xD0, 0xD0, 2, wait},
    {0xD1, 0xD1, 4, cmd_absolute_bend},
    {0xD2, 0xD2, 4, cmd_nrpn},
    {0xD3, 0xD3, 2, cmd_bank_select},
    {0xD6, 0xD6, 4, cmd_speeds},
    {0xD9, 0xDB, 1, cmd_note_velocity},
    {0xE0, 0xE0, 11, portamento_note},
    {0xE1, 0xE1, 11, cmd_auto_bend},
    {0xE2, 0xE2, 13, chord},
    {0xE3, 0xE3, 8, cmd_pressure_table},
    {0xE4, 0xE4, 8, cmd_pitch_table},
    {0xE5, 0xE5, 8, cmd_amp_table},
    {0xE6, 0xE6, 2, cmd_pitch_depth},
    {0xE8, 0xE8, 4, cmd_delays},
    {0xEA, 0xEA, kArgsVary, cmd_exclusive},
    {0xEB, 0xEB, 3, cmd_exclusive_header},
    {0xEC, 0xEC, kArgsVary, cmd_raw_block},
    {0xED, 0xED, 3, cmd_effect_sends},
    {0xEE, 0xEE, 17, cmd_pitch_mask_table},
    {0xEF, 0xEF, 9, cmd_amp_mask_table},
    {0xF0, 0xF0, 0, cmd_nothing},
    {0xF1, 0xF1, kArgsVary, skip},
    {0xFC, 0xFC, 2, cmd_key_off_direct},
    {0xFD, 0xFD, 2, cmd_key_on_direct},
    {0xFE, 0xFE, 5, long_note},
};

// The rows and the console notes by byte. A byte claimed twice is not a
// constant expression, so the build stops at it.
constexpr std::array<Command, 256> command_table() {
  std::array<Command, 256> table{};
  auto claim = [&table](int byte, int args, CommandHandler handler) {
    if (table[byte].handler) throw "a command byte is claimed twice";
    table[byte] = Command{handler, static_cast<int8_t>(args)};
  };
  for (const CommandRow& row : kCommandRows)
    for (int b = row.first; b <= row.last; ++b) claim(b, row.args, row.handler);
  for (const ConsoleNote& note : kConsoleNotes) claim(note.command, note.args, cmd_console_note);
  return table;
}

}  // namespace

// The out-of-line form, for the table; the dispatch loop calls the inline one.
void note_or_rest_command(ConversionContext& ctx, TrackState& ts, uint8_t command) {
  note_or_rest(ctx, ts, command);
}

constinit const std::array<Command, 256> kCommands = command_table();

}  // namespace kelvo::internal
