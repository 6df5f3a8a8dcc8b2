// The split offer while the search runs on one thread: no thread is ever idle, and
// no split takes place.
#include "search.h"

volatile int SMP_FREE = 0;

int OSKEL_SPLIT(typePOS *, typeNEXT *, int, int, int, int, int *) { return 0; }
