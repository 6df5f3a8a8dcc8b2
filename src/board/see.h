// Static exchange test: does a move survive the captures that may follow on its
// destination?
#pragma once

#include "Quorvin.h"

bool WhiteSEE(typePOS *POSITION, uint32 move);
bool BlackSEE(typePOS *POSITION, uint32 move);
