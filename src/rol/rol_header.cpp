// The ROL header record. (Being written.)
#include "rol/rol_header.h"

RolHeader rolHeader;

void initRolHeader() {}
