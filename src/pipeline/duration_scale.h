// The duration scale: the ticks of the seven duration letters, derived from what the text uses.
#pragma once

#include <cstdint>

constexpr int DURATION_ROWS = 7;  // W H Q I S T X
enum DurationRow { ROW_W = 0, ROW_H, ROW_Q, ROW_I, ROW_S, ROW_T, ROW_X };
/// The duration letters in the order of their rows.
inline constexpr char DURATION_LETTERS[] = "WHQISTX";
static_assert(sizeof DURATION_LETTERS == DURATION_ROWS + 1);

struct DurationEntry {
  int16_t ticks;        // the letter's length in ticks; 0 when the scale did not reach it
  uint16_t uses;        // occurrences in the loaded text
  uint16_t dottedUses;  // full stops charged to the letter
};

extern DurationEntry durationScale[DURATION_ROWS];
extern uint16_t articulationCount;  // apostrophes and double quotes
extern uint16_t tripletCount;       // colons
extern int lastDurationLetter;      // row of the duration letter seen last, 0..6

namespace duration_tables {
struct Rows {
  int8_t of[256];
};
constexpr Rows makeRows() {
  Rows r{};
  for (int c = 0; c < 256; ++c) r.of[c] = -1;
  for (int row = 0; row < DURATION_ROWS; ++row) r.of[uint8_t(DURATION_LETTERS[row])] = int8_t(row);
  return r;
}
inline constexpr Rows ROWS = makeRows();
}  // namespace duration_tables

/// The row of a duration letter (W H Q I S T X), or -1.
inline int durationRow(uint8_t letter) { return duration_tables::ROWS.of[letter]; }
/// Gives each letter its ticks from the counts of the loading pass.
void computeDurationScale();
