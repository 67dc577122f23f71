// The ROL header record and the fields that are the same in every file.
#include "rol/rol_header.h"

#include <cstring>

RolHeader rolHeader;

namespace {
constexpr int CREATOR_AT = 12;  // behind the room an 8.3 output name and its NUL need
constexpr char CREATOR[] = "Created by Scorix";
static_assert(CREATOR_AT + sizeof CREATOR <= SIGNATURE_BYTES);
}  // namespace

void initRolHeader() {
  rolHeader = RolHeader{};
  rolHeader.minorVersion = 4;
  rolHeader.editScaleY = 48;
  rolHeader.editScaleX = 56;
  std::memcpy(rolHeader.signature + CREATOR_AT, CREATOR, sizeof CREATOR);
  std::memcpy(rolHeader.tempoTrackName, "Tempo", 6);
}
