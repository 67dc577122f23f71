// What a song takes with it: its MIDI file and the instrument bank, for scorix-build and scorix-rol2mid.
#pragma once

#include <string>

struct RolModel;

/// Converts the ROL file at rolPath into a MIDI file at midiPath (replaced whole, or left as it was
/// on failure). Diagnostics go to standard error as "label: error: ..." and "label: warning: ...".
/// Returns true when the MIDI file was written.
bool convertRolToMidi(const std::string& rolPath, const std::string& midiPath, const std::string& label);

/// Writes song as a MIDI file at midiPath, with diagnostics as convertRolToMidi gives them.
bool writeMidiFile(const RolModel& song, const std::string& midiPath, const std::string& label);

/// rolPath with its extension replaced by ".MID", or by ".mid" when the extension (or, without one,
/// the name) holds a lower-case letter.
std::string midiPathFor(const std::string& rolPath);

/// Puts a copy of the bank file source into directory as standard.bnk, unless a standard.bnk (in any
/// letter case) is already there: a user's bank is never replaced. Returns false, with a message on
/// standard error under label, when the bank cannot be read or copied.
bool placeBank(const std::string& directory, const std::string& source, const std::string& label);
