// Move validity test of a stored move word (hash move, killer, ponder move).
#pragma once

#include "Quorvin.h"

bool WhiteOK(typePOS *POSITION, uint32 move);
bool BlackOK(typePOS *POSITION, uint32 move);
