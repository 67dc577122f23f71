// SDL2 audio output: a small device buffer fed from a queue the player keeps short.
#include "player/audio_out.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include "player/renderer.h"

namespace {

SDL_AudioDeviceID device = 0;
bool started = false;
// 512 frames (11.6 ms) per device period: a short path from the first rendered tick to the speaker.
constexpr int DEVICE_FRAMES = 512;
constexpr size_t FRAME_BYTES = CHANNELS * sizeof(int16_t);

// ALSA prints a dozen lines of its own when SDL probes a machine without a card; the one line the
// player prints says it all.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

bool audioOpen(std::string& error) {
  // Ctrl+C is the player's to handle: it ends the line of progress before the program ends.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  snd_lib_error_set_handler(quietAlsa);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = SAMPLE_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = CHANNELS;
  want.samples = DEVICE_FRAMES;
  device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);  // SDL converts if the device differs
  if (device == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  started = false;
  return true;
}

bool audioQueue(const int16_t* samples, size_t frames) {
  if (SDL_QueueAudio(device, samples, Uint32(frames * FRAME_BYTES)) != 0) return false;
  if (!started) {
    SDL_PauseAudioDevice(device, 0);
    started = true;
  }
  return true;
}

size_t audioQueuedFrames() { return SDL_GetQueuedAudioSize(device) / FRAME_BYTES; }

void audioDrainAndClose() {
  while (SDL_GetQueuedAudioSize(device) > 0) SDL_Delay(5);
  SDL_Delay(2 * DEVICE_FRAMES * 1000 / SAMPLE_RATE);  // the device's own buffer
  audioClose();
}

void audioClose() {
  if (device) SDL_CloseAudioDevice(device);
  device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
