// The ROL writer. (Being written.)
#include "rol/rol_writer.h"

int writeRol(HostFile** output) {
  *output = nullptr;
  return 0;
}
