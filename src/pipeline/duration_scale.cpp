// computeDurationScale: the finest letter the text uses becomes one unit, each longer letter twice the next.
#include "pipeline/duration_scale.h"

DurationEntry durationScale[DURATION_ROWS];
uint16_t articulationCount = 0;
uint16_t tripletCount = 0;
int lastDurationLetter = ROW_W;

void computeDurationScale() {
  int unit = tripletCount != 0 ? 3 : 1;
  int k = -1;
  for (int row = 0; row < DURATION_ROWS; ++row)
    if (durationScale[row].uses != 0) k = row;
  if (k >= 0 && durationScale[k].dottedUses != 0) ++k;
  if (articulationCount != 0) {
    k = ROW_X;
    unit = 3;
  }
  // A text with no duration letter and no articulation mark: every letter keeps 0 ticks.
  if (k < 0) return;
  int ticks = unit;
  if (k == DURATION_ROWS) {  // a dotted X is the finest value: X is two units
    ticks = 2 * unit;
    k = ROW_X;
  }
  for (int row = k; row >= 0; --row, ticks *= 2) durationScale[row].ticks = int16_t(ticks);
}
