// The threaded search: up to four threads share the work of one search through
// split points.
//
// The main thread (thread 0, which alone reads the input and the clock) and up to
// three workers each own eight position slots.  A PV, expected-all or expected-cut
// node that is deep enough offers the rest of its move list at a split point when a
// thread is idle: every idle thread, the splitting one included, gets a copy of the
// position in a slot of its own, and all of them take moves from the node's picker
// under the split point's lock.  A cut-off at a split point stops the copies of its
// siblings and everything below them.  At the end of a search the workers leave
// their work by a long jump and park until the next search.
//
// Locks, always taken in this order: the global SMP_OSKEL; then a split point's
// splock or a slot's padlock (a parent slot before its children); a slot's padlock
// before a thread's work lock PTHREAD_COND_MUTEX.  No two split-point locks are held
// at once, and no lock is held while a node searches or while a long jump is taken.
#pragma once

#include <csetjmp>

#include "../board/Quorvin.h"
#include "../board/picker.h"
#include "search.h"

constexpr int MAX_CPUS = 4;             // threads of a search, the main thread included
constexpr int SLOTS_PER_CPU = 8;        // position slots of each thread
constexpr int MAX_SPLIT_POINTS = 16;    // split points in use at once
constexpr int NULL_PARENT_COUNT = 123;  // a worker's own work loop never runs out of children

// The node kinds that split.
enum { SPLIT_PV = 1, SPLIT_ALL = 2, SPLIT_CUT = 3 };

struct alignas(64) SPLITPUNKT {
  // PV split: the shared alpha, raised by the participants; otherwise the node's
  // threshold.  Read without the lock by the history rule of the move loops.
  Relaxed<sint32> alpha;
  sint32 beta;       // PV split: beta; otherwise the threshold
  sint32 depth;      // remaining depth of the split node
  sint32 node_type;  // SPLIT_PV, SPLIT_ALL or SPLIT_CUT
  sint32 value;      // the result so far
  uint32 move;       // the move of the cut-off, 0 when none
  uint32 good_move;  // PV split: the move that last raised alpha, 0 when none
  uint32 childs;     // threads inside the move loop
  typeNEXT *MOVE_PICK;
  Relaxed<uint8> tot;  // a cut-off has happened; read once more without the lock
  uint8 aktiv;         // the split point is in use
  pthread_mutex_t splock;
  // The splitting node's picker as it was when the node split, shared by the
  // participants.  It lives here rather than in the node's frame, which a long jump
  // at the end of the search may leave while helpers still hold this split point.
  typeNEXT pick;
};

extern typePOS ROOT_POSITION[MAX_CPUS][SLOTS_PER_CPU];
extern SPLITPUNKT ROOT_SP[MAX_SPLIT_POINTS];
extern Relaxed<typePOS *> WORKING[MAX_CPUS];  // each thread's slot, null while idle

// Threads taking part in the current (or last) threaded search, the main thread
// included: CPUS_SIZE, or fewer when not all workers could be started.
extern int SMP_THREADS;

// Starts the threads of a search on a copy of the root position and returns the slot
// the main thread searches on; every thread is then in the search.
typePOS *oskel_init_smp(typePOS *ROOT);
// Stops every thread of the search and returns when all workers have left it.
void oskel_end_smp();

// A cut-off found by a participant of the split point SP on its copy W.
void oskel_fail_high(SPLITPUNKT *SP, typePOS *W, uint32 move);

// The move loops of the participants, on the copy slot W (its SplitPoint gives the
// split point); one template per node kind, for the side to move of the copy.
template <bool W>
void PVNodeSMP(typePOS *P);
template <bool W>
void AllSMP(typePOS *P);
template <bool W>
void CutSMP(typePOS *P);

inline void WhitePVNodeSMP(typePOS *P) { PVNodeSMP<true>(P); }
inline void BlackPVNodeSMP(typePOS *P) { PVNodeSMP<false>(P); }
inline void WhiteAllSMP(typePOS *P) { AllSMP<true>(P); }
inline void BlackAllSMP(typePOS *P) { AllSMP<false>(P); }
inline void WhiteCutSMP(typePOS *P) { CutSMP<true>(P); }
inline void BlackCutSMP(typePOS *P) { CutSMP<false>(P); }
