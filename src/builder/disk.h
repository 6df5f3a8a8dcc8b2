// Disk mode of the builder: the work files of a table, slice by slice, the helper
// threads that read and write the slices a pass scans, and the caches, update
// buffers and worker threads through which a pass reaches its predecessor table.
#pragma once

#include <functional>

#include "Zelph_gen_mossa.h"

// Room every slice buffer has beyond its slice, for the decoders' read-ahead.
constexpr size_t SLICE_SLACK = 64;

// Work files and slices.
// Creates the four work files of a table in its directory and its slice buffers.
void DiskCreateWorkFiles(ZelphTotalBase *tb);
// Closes and removes a table's work files, frees its slice buffers and lengths.
void DiskRemoveWorkFiles(ZelphTotalBase *tb);
// Counter slices: written coded, or raw when the coding is not shorter, so that a
// slice never outgrows its area of PawnMult bytes; its stored length is returned.
int DISCO_FWRITE1(const uint8 *A, uint64 pro, FILE *F, uint64 offset);
void DISCO_FREAD1(uint8 *A, uint64 pro, FILE *F, uint64 offset, int stored);
// Bit slices: the same with the bit-slice coder; a slice without a bit set is stored
// as no bytes.
int DISCO_FWRITE2(const uint8 *A, uint64 pro, FILE *F, uint64 offset);
void DISCO_FREAD2(uint8 *A, uint64 pro, FILE *F, uint64 offset, int stored);

// The caches and buffers of one build; each of the four update buffers holds
// DISK_BUFFER_ENTRIES updates (1,048,576).
extern int DISK_BUFFER_ENTRIES;
// The caches hold 32 counter slices and 32 bit slices, or 64 of each when these take
// no more than DISK_CACHE_ROOM bytes (64 MiB): the extra buffers hold slices loaded
// ahead of their updates.
extern uint64 DISK_CACHE_ROOM;
// I/O threads of a won-position pass, which load and write back its destination
// slices (coding is most of their work); one for every processor the process may run
// on beyond the main and buffer threads, at least one and at most DISK_IO_THREADS_MAX, and fewer for tables
// whose slices are so large that their coders' scratch would pass 256 MiB.
constexpr int DISK_IO_THREADS_MAX = 8;
extern int DISK_IO_THREADS;
int DiskIoThreadsDefault();
void iniz_una(ZelphTotalBase *tb);
void fine_una();

// The slices a disk-mode pass scans (the won bits with the processed bits, or the
// lost bits), read ahead in processing order and written back behind the scan by
// helper threads.  DiskSource waits for step k and returns its bits, nullptr when the
// slice has none set; the processed bits go to *vit.  DiskSourceDone(k, changed)
// hands the step back, to be written when it changed; DiskSourceEnd waits until
// every slice of the pass is written.
void DiskSourceStart(ZelphTotalBase *tb, bool won_pass);
uint8 *DiskSource(int k, uint8 **vit);
void DiskSourceDone(int k, bool changed);
void DiskSourceEnd();

// Lost-position pass: the predecessor table's MAR slices, loaded on demand and
// written back by the finish list (by the helper threads; DiskBitsWriteAll waits for
// every write).
void DiskBitsReset();
// The resident MAR bits of a slice of `tb`, loaded when absent; they stay in place
// until the slice is written back.
uint8 *DiskMarBits(ZelphTotalBase *tb, uint64 slice);
void DiskBitsWriteRow(ZelphTotalBase *tb, const sint16 *row);
void DiskBitsWriteAll(ZelphTotalBase *tb);

// Won-position pass: start (flags, buffers, threads), the queue of counter updates,
// the end of each source slice, and the end (both threads joined).
void DiskWonPassStart(ZelphTotalBase *sinRTB, ZelphTotalBase *desRTB);
// Queues one counter update of the predecessor table (the main thread's part of the
// counter rule): entries of two words, the slice and the index, into the buffer being
// filled, which is handed over when full.
extern uint32 *DISK_FILL, *DISK_FILL_END;
void DiskBufferFull();
inline void indice_sini_disk(uint64 slice, uint64 index) {
  DISK_FILL[0] = (uint32)slice;
  DISK_FILL[1] = (uint32)index;
  DISK_FILL += 2;
  if (DISK_FILL == DISK_FILL_END) DiskBufferFull();
}
// The end of a source slice: its updates are handed over, whatever their number, and
// then the slices of its finish-list row are marked finished.
void DiskHandOver();
void DiskSlicesFinished(const sint16 *row);
void DiskWonPassEnd();

// Waits until `ready` holds, testing it again whenever the disk machinery moves.  A
// swapping machine or a stalled disk may hold a healthy build up for minutes: after
// each watchdog minute without any movement a line names the wait and the table, and
// only after DISK_WATCHDOG_MINUTES of them does the build end.  A watchdog minute
// lasts DISK_WATCHDOG_MINUTE_US microseconds (sixty seconds).
extern uint64 DISK_WATCHDOG_MINUTE_US;
extern int DISK_WATCHDOG_MINUTES;
void DiskWait(const char *what, const char *table, const std::function<bool()> &ready);
