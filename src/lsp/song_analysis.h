// What the language server learns from building a song in memory: its diagnostics, its parts and
// measures, and what the command at a place does.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lsp/text_places.h"

struct TextRange {
  TextPlace start, end;
};

/// An error, a warning or a failure of the build, where it stands.
struct Finding {
  TextRange range;
  bool warning;
  std::string message;
};

/// A part (P and its letter, up to the next P or the end) or a measure (M and its label, up to the
/// next M, P or the end), in the order of the text.
struct SongSymbol {
  bool part;
  std::string name;        // "Part A", "Measure 12"
  TextRange range;         // the whole stretch
  TextRange nameRange;     // the command and its letter or label
};

/// A repeat and the part it plays, as the build found them.
struct RepeatTarget {
  TextRange repeat;   // R and its letter
  TextRange part;     // P and its letter
};

struct SongReport {
  std::vector<Finding> findings;
  std::vector<SongSymbol> symbols;
  std::vector<RepeatTarget> repeats;
};

/// Builds text (the song as the editor holds it) in memory as scorix-build builds a file of that name;
/// nothing is written to disk. When *cancel turns true (another thread may set it) the build stops at
/// its next command of the table and the report is of no use. Instrument names are checked against
/// the bank scorix-play would take for a .ROL in folder (a host path): its standard.bnk, else Scorix's.
SongReport analyseSong(const std::string& text, const std::string& fileName,
                       const std::atomic<bool>* cancel = nullptr, const std::string& folder = ".");

/// A note as the build placed it, the first time the text played it.
struct NoteReport {
  TextRange range;         // its characters: degree, accidentals, marks
  int noteNumber;          // MIDI numbering, 60 = C4
  int voice;               // from 1
  int ticks;               // the duration in force
  std::string durationName;  // the letter that has these ticks ("Q", "Q.", "Q:"), or empty
  int soundingTicks;       // of it, the part that sounds (an articulation mark silences the rest)
  bool tied;               // joined to the note before
  uint32_t bar;            // from 1
  int tickInBar;           // ticks from the start of its bar
  int ticksPerBeat;        // the beat the time is counted in (N, else a quarter)
};

/// The note whose characters cover place, if the build plays one there.
std::optional<NoteReport> noteAt(const std::string& text, const std::string& fileName, TextPlace place);

/// The bar (from 1) that holds the time of place, counted as scorix-play counts bars (by the time, in
/// measures of the file's beats per measure and ticks per beat): the time of the command there or of
/// the next one; a measure command or a repeat counts from where the measure it closes ends. rol
/// receives the song's .ROL bytes, empty when the build wrote none.
uint32_t barAt(const std::string& text, const std::string& fileName, TextPlace place, std::string* rol);

/// "C4", "F#5": the pitch name and octave of a note number.
std::string pitchName(int noteNumber);
/// The hover text of a note, in Markdown.
std::string describeNote(const NoteReport& note);
