// The sound device, through SDL2's audio queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Opens the default output for 44.1 kHz 16-bit stereo, paused; false with SDL's reason in error when
/// there is no device to play on.
bool audioOpen(std::string& error);
/// Queues frames stereo frames and starts the device if it waits; false when the queue refuses them.
bool audioQueue(const int16_t* samples, size_t frames);
/// Frames queued and not yet handed to the device.
size_t audioQueuedFrames();
/// Waits until the device has played everything queued, then closes it.
void audioDrainAndClose();
/// Closes the device at once, dropping what is queued.
void audioClose();
