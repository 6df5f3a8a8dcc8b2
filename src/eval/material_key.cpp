// Contribution of each man to the material key: (step of its digit << 8) + its phase
// units.
#include "terms.h"

uint32 MATERIAL_VALUE[16] = {
    0,                 // all White men
    5184u << 8,        // White pawn
    (576u << 8) + 1,   // White knight
    0,                 // White king
    (36u << 8) + 1,    // White light-square bishop
    (72u << 8) + 1,    // White dark-square bishop
    (4u << 8) + 3,     // White rook
    (1u << 8) + 6,     // White queen
    0,                 // all Black men
    46656u << 8,       // Black pawn
    (1728u << 8) + 1,  // Black knight
    0,                 // Black king
    (144u << 8) + 1,   // Black light-square bishop
    (288u << 8) + 1,   // Black dark-square bishop
    (12u << 8) + 3,    // Black rook
    (2u << 8) + 6,     // Black queen
};
