// Search threads and split points: the thread data, the start and the end of a
// threaded search, the workers' life, the split offer, the work loop every thread
// runs while it waits, and the cut-off at a split point.
//
// Nothing here holds a lock across a search or a long jump, and no frame holds
// anything a long jump could leave half undone: the workers leave the search by a
// long jump from their work loop, and the main thread's halt may leave from
// anywhere in its search, its waits included.
#include <sched.h>
#include <time.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "control.h"
#include "node_rules.h"
#include "smp.h"

typePOS ROOT_POSITION[MAX_CPUS][SLOTS_PER_CPU];
SPLITPUNKT ROOT_SP[MAX_SPLIT_POINTS];
Relaxed<typePOS *> WORKING[MAX_CPUS];
Relaxed<int> SMP_FREE = {0};
int SMP_THREADS = 1;

namespace {

struct t_args {
  int cpu;
};

pthread_mutex_t SMP_OSKEL;
// Per thread: the work lock and condition (work assigned, children reported back,
// the search ends) and the start lock and condition (a new search begins).
pthread_mutex_t PTHREAD_COND_MUTEX[MAX_CPUS];
pthread_cond_t PTHREAD_COND_WAIT[MAX_CPUS];
pthread_mutex_t WAKEUP_LOCK[MAX_CPUS];
pthread_cond_t WAKEUP[MAX_CPUS];
uint8 START_REQUEST[MAX_CPUS];  // under WAKEUP_LOCK

pthread_t PTHREAD[MAX_CPUS];
t_args ARGS[MAX_CPUS];
Relaxed<uint8> INIT[MAX_CPUS];  // the worker has started
uint8 INIT0 = 0;                // the workers have been created
int WORKERS = 0;                // workers that could be created
Relaxed<int> init_threads, active_threads;
Relaxed<uint8> PTHREAD_EXIT[MAX_CPUS];
Relaxed<uint8> OSKEL_END_SMP;
jmp_buf DEC_JMP[MAX_CPUS];
// The parent of a worker's own work loop: its children never all report back.
typePOS NULL_PARENT[1];

// Stack of each worker: a thread may nest the searches of several split points,
// each as deep as the main thread's own search.
constexpr size_t WORKER_STACK = 16u << 20;
// The main thread waiting at its own split point runs the stop check this often.
constexpr long MAIN_WAIT_NS = 1000000;

// The part of a position that a copy takes over as it is: the square array through
// the height.
constexpr size_t BOARD_PART = offsetof(typePOS, height) + sizeof(uint8);

inline void Lock(pthread_mutex_t *m) { pthread_mutex_lock(m); }
inline void Unlock(pthread_mutex_t *m) { pthread_mutex_unlock(m); }

void Signal(int cpu) {
  Lock(&PTHREAD_COND_MUTEX[cpu]);
  pthread_cond_signal(&PTHREAD_COND_WAIT[cpu]);
  Unlock(&PTHREAD_COND_MUTEX[cpu]);
}

// What a search needs of a position, copied into a slot: the board, the previous and
// the current per-ply records, and the repetition keys.
void CopyPosition(typePOS *to, const typePOS *from) {
  memcpy((void *)to, (const void *)from, BOARD_PART);
  to->DYN_ROOT[0] = from->DYN[-1];
  to->DYN_ROOT[1] = from->DYN[0];
  to->DYN = to->DYN_ROOT + 1;
  memcpy(to->STACK, from->STACK, (size_t)(from->StackHeight + 1) * sizeof(uint64));
  to->StackHeight = from->StackHeight;
}

void ClearChildren(typePOS *P) {
  for (typePOS *&c : P->children) c = nullptr;
}

// Sets the stop flag of every slot of the search.  Under SMP_OSKEL.
void StopAll() {
  for (int i = 0; i < SMP_THREADS; i++)
    for (typePOS &slot : ROOT_POSITION[i]) slot.stop = 1;
}

// The copies a slot has handed out, read under its lock.
int Children(typePOS *S, typePOS **kids) {
  int n = 0;
  for (int i = 0; i < SMP_THREADS; i++)
    if (S->children[i]) kids[n++] = S->children[i];
  return n;
}

// The slot S and every copy below it stop, from the top of the split tree down.  The
// caller holds SMP_OSKEL, under which alone the tree changes, so each slot's lock is
// taken on its own and never while another slot's is held.
void thread_halt(typePOS *S) {
  typePOS *kids[MAX_CPUS];
  Lock(&S->padlock);
  S->stop = 1;
  const int n = Children(S, kids);
  Unlock(&S->padlock);
  for (int i = 0; i < n; i++) thread_halt(kids[i]);
}

// A participant's share of a split point: the move loop of the node kind, then, for
// the last one to leave a split that neither failed high nor was stopped, the
// node's result in the table.
void oskel_search(typePOS *W) {
  SPLITPUNKT *SP = W->SplitPoint;
  Lock(&SP->splock);
  SP->childs++;
  Unlock(&SP->splock);
  switch (SP->node_type) {
    case SPLIT_ALL: W->wtm ? WhiteAllSMP(W) : BlackAllSMP(W); break;
    case SPLIT_CUT: W->wtm ? WhiteCutSMP(W) : BlackCutSMP(W); break;
    default: W->wtm ? WhitePVNodeSMP(W) : BlackPVNodeSMP(W); break;
  }
  Lock(&SP->splock);
  if (--SP->childs == 0 && !SP->tot && !W->stop) {
    const uint64 key = W->DYN->HASH;
    if (SP->node_type == SPLIT_ALL) {
      StoreUpper(W, key, SP->depth, SP->value);
    } else if (SP->node_type == SPLIT_CUT) {
      StoreUpperCUT(W, key, SP->depth, SP->value);
    } else if (SP->good_move) {
      const uint32 m = SP->good_move;
      StoreExact(W, key, m, SP->depth, SP->value);
      if (W->sq[MoveTo(m)] == 0 && !(m & 0x6000)) HistoryGood(W, m, SP->depth);
    } else {
      StoreUpper(W, key, SP->depth, SP->value);
    }
  }
  Unlock(&SP->splock);
}

// The slot W has been searched: it goes back to its thread and its parent counts one
// copy less.
void ReportBack(typePOS *W, int cpu) {
  Lock(&SMP_OSKEL);
  typePOS *P = W->parent;
  Lock(&P->padlock);
  P->child_count -= 1;
  if (P->child_count == 0) Signal((int)P->cpu);
  P->children[cpu] = nullptr;
  Unlock(&P->padlock);
  WORKING[cpu] = nullptr;
  W->used = 0;
  Unlock(&SMP_OSKEL);
}

// The thread has nothing to do and waits: for work, for the copies of its own split
// point (PARENT) to report back, or for the end of the search.
bool Waiting(const typePOS *PARENT, int cpu) { return !WORKING[cpu] && PARENT->child_count != 0 && !PTHREAD_EXIT[cpu]; }

// The work loop.  A worker runs it for the whole search with NULL_PARENT and leaves it
// only by the long jump at the end; a thread that split runs it with its own
// position and returns once every copy of its split has reported back, searching
// what it is given meanwhile.  The main thread waits in short steps and runs the
// stop check between them, since no other thread reads the input or the clock.
void thread_stall(typePOS *PARENT, int cpu) {
  for (;;) {
    Lock(&SMP_OSKEL);
    SMP_FREE += 1;
    Unlock(&SMP_OSKEL);
    while (Waiting(PARENT, cpu)) {
      Lock(&PTHREAD_COND_MUTEX[cpu]);
      if (Waiting(PARENT, cpu)) {
        if (cpu == 0) {
          struct timespec until;
          clock_gettime(CLOCK_MONOTONIC, &until);
          until.tv_nsec += MAIN_WAIT_NS;
          if (until.tv_nsec >= 1000000000) {
            until.tv_sec++;
            until.tv_nsec -= 1000000000;
          }
          pthread_cond_timedwait(&PTHREAD_COND_WAIT[cpu], &PTHREAD_COND_MUTEX[cpu], &until);
        } else {
          pthread_cond_wait(&PTHREAD_COND_WAIT[cpu], &PTHREAD_COND_MUTEX[cpu]);
        }
      }
      Unlock(&PTHREAD_COND_MUTEX[cpu]);
      if (cpu == 0 && Waiting(PARENT, cpu)) CheckDone(PARENT, 0);
    }
    if (PTHREAD_EXIT[cpu]) {
      WORKING[cpu] = nullptr;
      longjmp(DEC_JMP[cpu], 1);
    }
    Lock(&SMP_OSKEL);
    SMP_FREE -= 1;
    if (!WORKING[cpu]) {
      WORKING[cpu] = PARENT;
      Unlock(&SMP_OSKEL);
      return;
    }
    Unlock(&SMP_OSKEL);
    typePOS *W = WORKING[cpu];
    oskel_search(W);
    ReportBack(W, cpu);
  }
}

// A worker's life: started once, then for every search it takes part in it waits for
// the start request and runs its work loop until the long jump at the search's end.
void thread_init(int cpu) {
  Lock(&SMP_OSKEL);
  init_threads += 1;
  Unlock(&SMP_OSKEL);
  if (setjmp(DEC_JMP[cpu])) {
    Lock(&SMP_OSKEL);
    active_threads -= 1;
    Unlock(&SMP_OSKEL);
  }
  for (;;) {
    while (OSKEL_END_SMP) sched_yield();
    Lock(&WAKEUP_LOCK[cpu]);
    while (!START_REQUEST[cpu]) pthread_cond_wait(&WAKEUP[cpu], &WAKEUP_LOCK[cpu]);
    START_REQUEST[cpu] = 0;
    Unlock(&WAKEUP_LOCK[cpu]);
    Lock(&SMP_OSKEL);
    active_threads += 1;
    Unlock(&SMP_OSKEL);
    thread_stall(NULL_PARENT, cpu);
  }
}

void *oskel_thread(void *arg) {
  const int cpu = static_cast<t_args *>(arg)->cpu;
  INIT[cpu] = 1;
  thread_init(cpu);
  return nullptr;
}

// Creates the three workers, whatever the number of threads asked for, and waits
// until they run.  A worker that cannot be created leaves the search with fewer
// threads.
void CreateWorkers() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, WORKER_STACK);
  for (int cpu = 1; cpu < MAX_CPUS; cpu++) {
    ARGS[cpu].cpu = cpu;
    if (pthread_create(&PTHREAD[cpu], &attr, oskel_thread, &ARGS[cpu]) != 0 &&
        pthread_create(&PTHREAD[cpu], nullptr, oskel_thread, &ARGS[cpu]) != 0)
      break;
    WORKERS++;
  }
  pthread_attr_destroy(&attr);
  while (init_threads < 1 + WORKERS) sched_yield();
  INIT0 = 1;
}

typePOS *FreeSlot(int cpu) {
  for (typePOS &slot : ROOT_POSITION[cpu])
    if (!slot.used) return &slot;
  return nullptr;
}

SPLITPUNKT *new_splitpunkt() {
  for (SPLITPUNKT &sp : ROOT_SP)
    if (!sp.aktiv) return &sp;
  return nullptr;
}

}  // namespace

void rp_init() {
  pthread_mutex_init(&SMP_OSKEL, nullptr);
  for (int i = 0; i < MAX_CPUS; i++)
    for (typePOS &slot : ROOT_POSITION[i]) {
      memset((void *)&slot, 0, sizeof slot);
      slot.DYN_ROOT = (typeDYNAMIC *)calloc(MAX_PLY_RECORDS, sizeof(typeDYNAMIC));
      if (!slot.DYN_ROOT) ERROR_END("threads: out of memory\n");
      slot.DYN = slot.DYN_ROOT;
      slot.cpu = (uint64)i;
      pthread_mutex_init(&slot.padlock, nullptr);
    }
  for (SPLITPUNKT &sp : ROOT_SP) {
    sp.aktiv = 0;
    pthread_mutex_init(&sp.splock, nullptr);
  }
  // The main thread waits with a time-out, measured on the monotonic clock.
  pthread_condattr_t monotonic;
  pthread_condattr_init(&monotonic);
  pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC);
  for (int i = 0; i < MAX_CPUS; i++) {
    pthread_mutex_init(&PTHREAD_COND_MUTEX[i], nullptr);
    pthread_cond_init(&PTHREAD_COND_WAIT[i], i == 0 ? &monotonic : nullptr);
    pthread_mutex_init(&WAKEUP_LOCK[i], nullptr);
    pthread_cond_init(&WAKEUP[i], nullptr);
    INIT[i] = 0;
  }
  pthread_condattr_destroy(&monotonic);
  memset((void *)NULL_PARENT, 0, sizeof NULL_PARENT);
  pthread_mutex_init(&NULL_PARENT->padlock, nullptr);
  init_threads = 1;
  active_threads = 1;
}

typePOS *oskel_init_smp(typePOS *ROOT) {
  if (!INIT0) CreateWorkers();
  const int N = (int)CPUS_SIZE < 1 + WORKERS ? (int)CPUS_SIZE : 1 + WORKERS;
  Lock(&SMP_OSKEL);
  SMP_THREADS = N;
  SMP_FREE = 0;
  for (int i = 0; i < N; i++)
    for (typePOS &slot : ROOT_POSITION[i]) {
      slot.used = 0;
      slot.nodes = 0;
      slot.tbhits = 0;
    }
  for (SPLITPUNKT &sp : ROOT_SP) sp.aktiv = 0;
  for (int i = 0; i < N; i++) {
    WORKING[i] = nullptr;
    PTHREAD_EXIT[i] = 0;
  }
  NULL_PARENT->child_count = NULL_PARENT_COUNT;
  Unlock(&SMP_OSKEL);

  for (int i = 1; i < N; i++) {
    Lock(&WAKEUP_LOCK[i]);
    START_REQUEST[i] = 1;
    pthread_cond_signal(&WAKEUP[i]);
    Unlock(&WAKEUP_LOCK[i]);
  }
  while (active_threads < N) sched_yield();

  // The main thread searches on its first slot, a copy of the root position.  The
  // records after the root are cleared as the search driver clears the root's own,
  // so that a search with one thread finds what it would find without threads.
  typePOS *S = &ROOT_POSITION[0][0];
  S->used = 1;
  S->stop = 0;
  CopyPosition(S, ROOT);
  memset((void *)(S->DYN_ROOT + 2), 0, 254 * sizeof(typeDYNAMIC));
  S->child_count = 0;
  S->parent = nullptr;
  ClearChildren(S);
  S->SplitPoint = nullptr;
  WORKING[0] = S;
  return S;
}

void oskel_end_smp() {
  OSKEL_END_SMP = 1;
  // Every slot stops before any worker is told to leave, so that no participant is
  // still at work on a split point whose frame has been left.
  Lock(&SMP_OSKEL);
  StopAll();
  for (int i = 1; i < SMP_THREADS; i++) PTHREAD_EXIT[i] = 1;
  for (int i = 1; i < SMP_THREADS; i++) {
    Lock(&PTHREAD_COND_MUTEX[i]);
    PTHREAD_EXIT[i] = 1;
    pthread_cond_signal(&PTHREAD_COND_WAIT[i]);
    Unlock(&PTHREAD_COND_MUTEX[i]);
  }
  Unlock(&SMP_OSKEL);
  // Copies handed out meanwhile are stopped too, until the last worker has left.
  for (;;) {
    Lock(&SMP_OSKEL);
    StopAll();
    const bool gone = active_threads <= 1;
    if (gone) {
      for (int i = 0; i < SMP_THREADS; i++)
        for (typePOS &slot : ROOT_POSITION[i]) slot.used = 0;
      for (SPLITPUNKT &sp : ROOT_SP) sp.aktiv = 0;
    }
    Unlock(&SMP_OSKEL);
    if (gone) break;
    sched_yield();
  }
  OSKEL_END_SMP = 0;
}

int OSKEL_SPLIT(typePOS *POSITION, typeNEXT *NextMove, int depth, int beta, int alpha, int NODE_TYPE, int *r) {
  Lock(&SMP_OSKEL);
  bool idle = false;
  for (int i = 0; i < SMP_THREADS; i++) idle |= !WORKING[i];
  if (POSITION->stop || !idle) {
    Unlock(&SMP_OSKEL);
    return 0;
  }
  const int cpu = (int)POSITION->cpu;
  POSITION->child_count = 0;
  WORKING[cpu] = nullptr;
  SPLITPUNKT *SP = new_splitpunkt();
  if (!SP) {
    WORKING[cpu] = POSITION;
    Unlock(&SMP_OSKEL);
    return 0;
  }
  Lock(&SP->splock);
  SP->alpha = alpha;
  SP->beta = beta;
  SP->depth = depth;
  SP->node_type = NODE_TYPE;
  SP->value = NODE_TYPE == SPLIT_PV ? alpha : beta - 1;
  SP->tot = 0;
  SP->aktiv = 1;
  SP->move = SP->good_move = SP->childs = 0;
  SP->pick = *NextMove;
  SP->MOVE_PICK = &SP->pick;
  Unlock(&SP->splock);

  // Every idle thread, this one included, gets a copy in a free slot of its own.
  typePOS *given[MAX_CPUS] = {};
  for (int i = 0; i < SMP_THREADS; i++) {
    POSITION->children[i] = nullptr;
    if (WORKING[i]) continue;
    typePOS *slot = FreeSlot(i);
    if (!slot) continue;
    slot->used = 1;
    slot->stop = 0;
    ClearChildren(slot);
    CopyPosition(slot, POSITION);
    slot->cpu = (uint64)i;
    slot->parent = POSITION;
    slot->SplitPoint = SP;
    slot->child_count = 0;
    POSITION->children[i] = given[i] = slot;
    POSITION->child_count += 1;
  }
  if (POSITION->child_count == 0) {
    WORKING[cpu] = POSITION;
    Lock(&SP->splock);
    SP->aktiv = 0;
    Unlock(&SP->splock);
    Unlock(&SMP_OSKEL);
    return 0;
  }
  for (int i = 0; i < SMP_THREADS; i++)
    if (given[i]) {
      WORKING[i] = given[i];
      Signal(i);
    }
  Unlock(&SMP_OSKEL);

  thread_stall(POSITION, cpu);

  // The node hands back the move of the cut-off, or the PV split's best move, in the
  // record after its own, as every node does.
  Lock(&SMP_OSKEL);
  Lock(&SP->splock);
  *r = SP->value;
  uint32 best = 0;
  if (SP->value >= SP->beta)
    best = SP->move;
  else if (NODE_TYPE == SPLIT_PV)
    best = SP->good_move;
  (POSITION->DYN + 1)->move = (uint16)MoveKey(best);
  SP->aktiv = 0;
  Unlock(&SP->splock);
  Unlock(&SMP_OSKEL);
  return 1;
}

void oskel_fail_high(SPLITPUNKT *SP, typePOS *W, uint32 move) {
  Lock(&SP->splock);
  if (SP->tot || W->stop) {
    Unlock(&SP->splock);
    return;
  }
  SP->tot = 1;
  SP->move = move;
  SP->value = SP->beta;
  Unlock(&SP->splock);
  if (W->sq[MoveTo(move)] == 0 && !(move & 0x6000)) HistoryGood(W, move, SP->depth);
  if (SP->node_type == SPLIT_ALL)
    StoreLowerALL(W, W->DYN->HASH, move, SP->depth, SP->beta);
  else
    StoreLower(W, W->DYN->HASH, move, SP->depth, SP->beta);
  // The other copies of the split, and everything below them, stop.
  Lock(&SMP_OSKEL);
  typePOS *P = W->parent;
  typePOS *kids[MAX_CPUS];
  int n = 0;
  Lock(&P->padlock);
  if (!W->stop) n = Children(P, kids);
  Unlock(&P->padlock);
  for (int i = 0; i < n; i++)
    if (kids[i] != W) thread_halt(kids[i]);
  Unlock(&SMP_OSKEL);
}
