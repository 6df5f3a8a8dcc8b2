// Win/draw/loss tablebases: the probe used by the evaluation and the root move filter.
#pragma once

#include "../board/Quorvin.h"

// Answers 1 (the side to move wins), 0 (draw) or -1 (loses) through *value; false
// when no loaded table can answer.  Needs the attack sets of the current record.
bool TRIPLE_VALUE(typePOS *POSITION, int *value);
