// Allocation of the large shared tables.
#pragma once

#include "Quorvin.h"

// Allocates a 64-byte aligned table of *bytes bytes.  A request that does not fit the
// address space is first brought down to the largest power of two that does; when an
// allocation fails the request is halved, down to min_bytes.  On success *bytes holds
// the size really allocated; on failure the result is null and *bytes is unchanged.
void *AllocTable(uint64 *bytes, uint64 min_bytes);
