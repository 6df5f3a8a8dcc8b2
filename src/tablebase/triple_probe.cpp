// The triple-table probe.  No table can be loaded yet, so it never answers.
#include "ZelphTripleBase.h"

bool TRIPLE_VALUE(typePOS *, int *) { return false; }
