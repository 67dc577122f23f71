// The reset of the song state before each build.
#pragma once

/// Every setting a build uses back to its program-start value, the event lists emptied, the duration
/// scale computed from the loading pass's counts, scanPos at the start of the SourceBuffer.
void resetSongState();
