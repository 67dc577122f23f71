// The in-process ROL renderer: AdPlug's CrolPlayer driving an OPL emulator through a register shadow.
#include "player/renderer.h"

#include <strings.h>  // AdPlug's ROL header compares names with stricmp, defined as strcasecmp

#include <adplug/emuopl.h>
#include <adplug/fprovide.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/rol.h>
#include <adplug/silentopl.h>
#include <adplug/wemuopl.h>
#include <binstr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The name AdPlug is given for the song: its extension picks the ROL loader, and the bank is asked for
// as this name's folder plus "standard.bnk".
const char SONG_NAME[] = "song.rol";
const char BANK_NAME[] = "standard.bnk";

// Hands AdPlug the song from memory and the bank from wherever it was found, so nothing has to stand
// beside the song under AdPlug's one spelling of the bank's name.
class SongProvider : public CFileProvider {
 public:
  SongProvider(const std::vector<uint8_t>& song, std::string bankPath) : song_(song), bankPath_(bankPath) {}

  binistream* open(std::string name) const override {
    binistream* f = nullptr;
    if (name == SONG_NAME) {
      f = new binisstream(const_cast<uint8_t*>(song_.data()), song_.size());
    } else if (name == BANK_NAME) {
      f = filesystem_.open(bankPath_);
      return f;
    }
    if (f) {
      f->setFlag(binio::BigEndian, false);
      f->setFlag(binio::FloatIEEE);
    }
    return f;
  }
  void close(binistream* f) const override { delete f; }

 private:
  const std::vector<uint8_t>& song_;
  std::string bankPath_;
  CProvider_Filesystem filesystem_;
};

// Passes register writes to the emulator, or only records them while the player runs ahead to the
// start of the range. Replaying the record then sets the chip to the state it would have had, with
// the notes that sound at that point keyed on afresh and the ones already released silent.
class ShadowOpl : public Copl {
 public:
  explicit ShadowOpl(Copl* chip) : chip_(chip) {}

  void write(int reg, int val) override {
    regs_[reg & 0xff] = uint8_t(val);
    touched_[reg & 0xff] = true;
    if (!shadowing_) chip_->write(reg, val);
  }
  void init() override {
    chip_->init();
    std::memset(touched_, 0, sizeof touched_);
  }
  void update(short* buf, int samples) override { chip_->update(buf, samples); }

  void startShadowing() { shadowing_ = true; }
  void replay() {
    shadowing_ = false;
    // Key-on bits (B0-B8, and the drums in BD) last, once every voice's sound is in place.
    for (int reg = 0; reg < 256; ++reg)
      if (touched_[reg] && !(reg >= 0xb0 && reg <= 0xb8) && reg != 0xbd) chip_->write(reg, regs_[reg]);
    if (touched_[0xbd]) chip_->write(0xbd, regs_[0xbd]);
    for (int reg = 0xb0; reg <= 0xb8; ++reg)
      if (touched_[reg]) chip_->write(reg, regs_[reg]);
  }

 private:
  Copl* chip_;
  bool shadowing_ = false;
  uint8_t regs_[256] = {};
  bool touched_[256] = {};
};

Copl* makeChip(Emulator emulator) {
  switch (emulator) {
  case EMULATOR_NUKED: return new CNemuopl(SAMPLE_RATE);
  case EMULATOR_WOODY: return new CWemuopl(SAMPLE_RATE, true, true);
  case EMULATOR_SATOH: return new CEmuopl(SAMPLE_RATE, true, true);
  case EMULATOR_KEN: return new CKemuopl(SAMPLE_RATE, true, true);
  }
  return nullptr;
}

struct EmulatorName {
  const char* name;
  Emulator emulator;
};
const EmulatorName EMULATOR_NAMES[] = {
    {"nuked", EMULATOR_NUKED}, {"woody", EMULATOR_WOODY}, {"satoh", EMULATOR_SATOH}, {"ken", EMULATOR_KEN}};

}  // namespace

struct Renderer {
  std::vector<uint8_t> songBytes;  // the song as played, voices silenced; AdPlug reads it at load
  std::unique_ptr<Copl> chip;
  std::unique_ptr<ShadowOpl> shadow;
  std::unique_ptr<CrolPlayer> player;
  std::vector<double> tickSeconds;
  std::vector<uint64_t> tickEndFrame;  // frame at which each tick's sound ends, counted from tick 0
  int first = 0, end = 0;
  bool loop = false;
  int tick = 0;                        // the tick being sounded
  uint64_t frame = 0;                  // frames rendered, counted from tick 0 of the song
  bool done = false;
};

void RendererDeleter::operator()(Renderer* r) const { delete r; }

bool emulatorByName(const std::string& name, Emulator& emulator) {
  for (const EmulatorName& e : EMULATOR_NAMES)
    if (name == e.name) {
      emulator = e.emulator;
      return true;
    }
  return false;
}

namespace {

// Runs the player silently through the song to learn how long each tick lasts (the tempo track
// changes it), so the total time and the range's frames are known before the first sound.
bool measureTicks(Renderer& r, const SongProvider& provider) {
  CSilentopl silent;
  CrolPlayer dry(&silent);
  if (!dry.load(SONG_NAME, provider)) return false;
  bool playing = true;
  while (playing) {
    playing = dry.update();
    if (playing) r.tickSeconds.push_back(1.0 / dry.getrefresh());
  }
  double seconds = 0;
  for (double s : r.tickSeconds) {
    seconds += s;
    r.tickEndFrame.push_back(uint64_t(std::llround(seconds * SAMPLE_RATE)));
  }
  return true;
}

// Brings the player to the start of the range: from the song's start, the ticks before it played into
// the shadow only.
void startRange(Renderer& r) {
  r.player->rewind(0);
  r.shadow->startShadowing();
  for (int t = 0; t < r.first; ++t) r.player->update();
  r.shadow->replay();
  r.tick = r.first;
  r.frame = tickStartFrame(r, r.first);
  r.done = r.first >= r.end;
  if (!r.done) r.player->update();  // the first tick's events, before its sound
}

}  // namespace

RendererPtr openRenderer(const RolSong& song, const std::string& bankPath, Emulator emulator,
                         const PlayRange& range, std::string& error) {
  RendererPtr r(new Renderer);
  r->songBytes = keepVoices(song, range.keep);
  SongProvider provider(r->songBytes, bankPath);
  if (!measureTicks(*r, provider)) {
    error = "cannot read it as a ROL song";
    return nullptr;
  }
  r->chip.reset(makeChip(emulator));
  r->shadow.reset(new ShadowOpl(r->chip.get()));
  r->player.reset(new CrolPlayer(r->shadow.get()));
  if (!r->player->load(SONG_NAME, provider)) {
    error = "cannot read it as a ROL song";
    return nullptr;
  }
  int ticks = int(r->tickSeconds.size());
  r->first = std::clamp(range.fromTick, 0, ticks);
  r->end = range.toTick < 0 ? ticks : std::clamp(range.toTick, r->first, ticks);
  r->loop = range.loop;
  startRange(*r);
  return r;
}

size_t renderFrames(Renderer& r, int16_t* out, size_t frames) {
  size_t made = 0;
  while (made < frames && !r.done) {
    uint64_t tickEnd = r.tickEndFrame[size_t(r.tick)];
    size_t n = size_t(std::min<uint64_t>(tickEnd - r.frame, frames - made));
    if (n > 0) r.chip->update(out + made * CHANNELS, int(n));
    made += n;
    r.frame += n;
    if (r.frame < tickEnd) continue;
    if (++r.tick < r.end) {
      r.player->update();
    } else if (r.loop) {
      startRange(r);
    } else {
      r.done = true;
    }
  }
  return made;
}

const std::vector<double>& tickSeconds(const Renderer& r) { return r.tickSeconds; }
uint64_t tickStartFrame(const Renderer& r, int tick) { return tick <= 0 ? 0 : r.tickEndFrame[size_t(tick - 1)]; }
int tickAtFrame(const Renderer& r, uint64_t frame) {
  auto at = std::upper_bound(r.tickEndFrame.begin(), r.tickEndFrame.end(), frame);
  return std::min(int(at - r.tickEndFrame.begin()), std::max(int(r.tickEndFrame.size()) - 1, 0));
}
int rangeFirstTick(const Renderer& r) { return r.first; }
int rangeEndTick(const Renderer& r) { return r.end; }
