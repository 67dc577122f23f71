// The measure labels of a song's source, found by building it in memory.
#pragma once

#include <string>
#include <utility>
#include <vector>

/// Each label the source's M commands set, with the tick its measure starts at, in build order.
using SongLabels = std::vector<std::pair<std::string, int>>;

/// Builds the source at path (nothing is written to disk) and collects its measure labels; false with
/// a reason in error when the source cannot be built.
bool readSongLabels(const std::string& path, SongLabels& labels, std::string& error);

/// The bar (from 1, bars of ticksPerBar ticks) where the first measure labelled label starts; false
/// when no measure has that label. Letter case counts, as the notation keeps it.
bool findLabel(const SongLabels& labels, const std::string& label, int ticksPerBar, int& bar);
