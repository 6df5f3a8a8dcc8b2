// Disk mode: a table's work data lives in four work files, one area per king slice,
// and only a few slices are held in memory.  Coding and decoding the slices is most
// of the disk mode's work, and the main thread does none of it: two helper threads,
// started with the build's caches, read the slices a pass scans ahead in its
// processing order and write them back behind it.  The slices of the predecessor
// table that a pass updates come through caches of 32 (or 64) counter slices and bit
// slices.  The won-position pass hands its counter updates through four rotating
// buffers to a buffer thread, while I/O threads load destination slices ahead of need
// (those the coming steps reach) and write finished ones back; a slice is claimed
// under the cache mutex and coded outside it, so several are coded at once.
//
// Publication between the threads: a buffer's entries and count are published by the
// release store that hands it over and taken after the acquire load that sees it; the
// buffer thread releases a buffer under the cache mutex, so that the write-back of a
// slice never overlaps the last updates of a buffer that held entries for it; a
// resident slice is published by the release store of its cache pointer, and a slice
// read ahead by the release store of its slot's step.  Every wait has a watchdog that
// reports each minute in which nothing moves and ends the build after ten of them.
#include "disk.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "counter_rule.h"

uint64 DISK_WATCHDOG_MINUTE_US = 60000000;
int DISK_WATCHDOG_MINUTES = 10;
int DISK_BUFFER_ENTRIES = 1 << 20;
uint64 DISK_CACHE_ROOM = 64 << 20;
uint32 *DISK_FILL, *DISK_FILL_END;
int DiskIoThreadsDefault() {
  // The processors this process may run on, not those of the machine: a build confined
  // to a few of them (by taskset or a container's processor set) would otherwise crowd
  // them with threads that only take turns.
  int processors = 0;
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = CPU_COUNT(&allowed);
  if (processors <= 0) processors = (int)std::thread::hardware_concurrency();
  return std::clamp(processors - 2, 1, DISK_IO_THREADS_MAX);
}
int DISK_IO_THREADS = DiskIoThreadsDefault();

namespace {

constexpr int SLICES_MAX = 1806;
constexpr int BUFFERS = 4;
constexpr int CACHE_MAX = 64;
constexpr uint64 CODER_ROOM = 256 << 20;  // scratch of the I/O threads' coders
int CACHE;
uint64 ALL_FREE;

struct typeTotalBase2 {
  ZelphTotalBase *sinRTB, *desRTB;
};

// Update buffers of entries of two words, the king slice and the index within it.
// The main thread owns the buffer it fills; the buffer thread owns a buffer from its
// hand-over until it is clean again.
uint32 *BUFFER[BUFFERS];
int BUF_CHE;
int buf_conto[BUFFERS];
std::atomic<int> BUF_DENSO[BUFFERS], BUF_LINDO[BUFFERS];
uint8 BUF_UTIL[SLICES_MAX][BUFFERS];

// Caches of the predecessor table's slices, changed under PROIB_FSEEK.
pthread_mutex_t PROIB_FSEEK = PTHREAD_MUTEX_INITIALIZER;
uint8 *DESTRA[CACHE_MAX];
uint64 DEST_LIB;
std::atomic<uint8 *> PILA_DEST[SLICES_MAX];
int DES_RICER[SLICES_MAX];
uint8 *des_bit_pila[CACHE_MAX];
uint64 dbp_libero;
std::atomic<uint8 *> DEST_BITS[SLICES_MAX];
int DES_NUM_FETTA[SLICES_MAX];
std::atomic<int> BITS_WRITING;  // bit slices handed to the helpers, not yet written

// Slice flags of the running won-position pass.
std::atomic<uint8> oDES[SLICES_MAX], hDES[SLICES_MAX], fDES[SLICES_MAX], lDES[SLICES_MAX];
// A source slice read ahead reaches the slice: the I/O threads may load it before any
// update for it is queued.
std::atomic<uint8> WANT[SLICES_MAX];
// An update has been applied to the resident slice (the buffer thread's, published to
// the write-back by the cache mutex): a slice loaded ahead that no update reached
// goes without being written.
uint8 DIRTY[SLICES_MAX];
// Buffers that loading ahead leaves free: at most this many slices are ever needed at
// once by the updates handed over (the processing order's bound, with no buffer
// handed over more than BEHIND_STEPS steps before the one being scanned), so loading
// ahead never takes a buffer they need.
constexpr int NEEDED_AT_ONCE = 23;
// A buffer without updates is not handed over, so four buffers in the buffer thread's
// hands may hold the updates of steps far apart, whose slices together do not fit in
// the caches: the buffer thread would wait for a counter slice that can only come
// free once it has applied the buffers it holds.  The main thread does not start a
// step while a buffer of a step more than this many steps back waits to be applied.
constexpr int BEHIND_STEPS = 4;
// A thread is loading or writing back the slice; set and cleared under PROIB_FSEEK.
std::atomic<uint8> BUSY[SLICES_MAX];
std::atomic<int> MARCO_FINE, BUF_FINE, IO_FINE;

// Sets a slice flag that other threads keep reading: a flag already set is not
// written again, so that its cache line stays shared with them.
inline void SetFlag(std::atomic<uint8> &flag) {
  if (!flag.load(std::memory_order_relaxed)) flag.store(1, std::memory_order_relaxed);
}

// Grows whenever the disk machinery moves, and wakes every thread that waits for it
// to move; the watchdogs read it.
std::atomic<uint64> PROGRESS;
std::mutex PROGRESS_LOCK;
std::condition_variable PROGRESS_MOVED;

typeTotalBase2 PASS_TABLES;
pthread_t IO_THREADS[DISK_IO_THREADS_MAX], BUF_THREAD;
int IO_RUNNING;  // I/O threads of the running pass

// Called after every change another thread may wait for.
void Progress() {
  {
    std::lock_guard<std::mutex> g(PROGRESS_LOCK);
    PROGRESS.fetch_add(1, std::memory_order_relaxed);
  }
  PROGRESS_MOVED.notify_all();
}

// Waits until the machinery moves past `seen`, or `us` microseconds.
void AwaitProgress(uint64 seen, unsigned us) {
  std::unique_lock<std::mutex> g(PROGRESS_LOCK);
  PROGRESS_MOVED.wait_for(g, std::chrono::microseconds(us),
                          [seen] { return PROGRESS.load(std::memory_order_relaxed) != seen; });
}

// The I/O and buffer threads between rounds of work: until something moves.
void Idle(uint64 seen) { AwaitProgress(seen, 1000); }

int Slices(const ZelphTotalBase *tb) { return tb->PEDONE ? 1806 : 462; }

uint8 *SliceBuffer(uint64 bytes) {
  uint8 *p = (uint8 *)calloc((size_t)(bytes + SLICE_SLACK), 1);
  if (!p) BuilderFatal("Out of memory for a slice buffer of %llu bytes\n", (unsigned long long)bytes);
  return p;
}

void WorkPath(const ZelphTotalBase *tb, const char *prefix, char *path, size_t size) {
  snprintf(path, size, "%s%s.%s", tb->DIR_NOME, prefix, tb->string);
}

void ReadAt(FILE *F, uint8 *A, uint64 n, uint64 offset) {
  uint64 done = 0;
  while (done < n) {
    const ssize_t got = pread(fileno(F), A + done, (size_t)(n - done), (off_t)(offset + done));
    if (got <= 0) BuilderFatal("Cannot read a work file: %s\n", got < 0 ? strerror(errno) : "file too short");
    done += (uint64)got;
  }
}

// Buffers of the calling thread for the slice coders, kept from slice to slice.
thread_local std::vector<uint8> COPY, CODED;
uint8 *Scratch(std::vector<uint8> &v, size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

void WriteAt(FILE *F, const uint8 *A, uint64 n, uint64 offset) {
  uint64 done = 0;
  while (done < n) {
    const ssize_t put = pwrite(fileno(F), A + done, (size_t)(n - done), (off_t)(offset + done));
    if (put <= 0) BuilderFatal("Cannot write a work file: %s\n", put < 0 ? strerror(errno) : "nothing written");
    done += (uint64)put;
  }
}

class Locked {
 public:
  Locked() { pthread_mutex_lock(&PROIB_FSEEK); }
  ~Locked() { pthread_mutex_unlock(&PROIB_FSEEK); }
};

// ---------------------------------------------------------------------------------
// Helper threads of a build.  They run the slice jobs handed to them: reading ahead
// and writing back the slices a pass scans, and writing back the lost-position pass's
// destination slices, so that the main thread codes no slice of its own.

std::mutex JOB_LOCK;
std::condition_variable JOB_READY;
std::deque<std::function<void()>> JOBS;
bool JOBS_END;
pthread_t HELPERS[DISK_IO_THREADS_MAX];
int HELPERS_RUNNING;

void *helper_thread(void *) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> g(JOB_LOCK);
      JOB_READY.wait(g, [] { return JOBS_END || !JOBS.empty(); });
      if (JOBS.empty()) return nullptr;
      job = std::move(JOBS.front());
      JOBS.pop_front();
    }
    job();
    Progress();
  }
}

void Submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> g(JOB_LOCK);
    JOBS.push_back(std::move(job));
  }
  JOB_READY.notify_one();
}

void HelpersStart(int n) {
  JOBS_END = false;
  HELPERS_RUNNING = std::clamp(n, 1, DISK_IO_THREADS_MAX);
  for (int t = 0; t < HELPERS_RUNNING; t++) {
    const int e = pthread_create(&HELPERS[t], nullptr, helper_thread, nullptr);
    if (e) BuilderFatal("Cannot start a helper thread of the disk mode: %s\n", strerror(e));
  }
}

void HelpersEnd() {
  {
    std::lock_guard<std::mutex> g(JOB_LOCK);
    JOBS_END = true;
  }
  JOB_READY.notify_all();
  for (int t = 0; t < HELPERS_RUNNING; t++) pthread_join(HELPERS[t], nullptr);
  HELPERS_RUNNING = 0;
}

// ---------------------------------------------------------------------------------
// The source slices of a disk-mode pass, in its processing order: AHEAD slots, each
// read ahead by a helper thread and, once the pass has scanned it, written back
// (when it changed) and filled with the step AHEAD places later.

constexpr int AHEAD = 8;
struct SourceSlot {
  uint8 *bits = nullptr, *vit = nullptr;
  std::atomic<int> step{-1};  // the step whose slices the slot holds, published last
  bool empty = false;         // the slice has no bit set: nothing was read
};
SourceSlot SOURCE[AHEAD];
std::atomic<int> SOURCE_JOBS;
struct {
  ZelphTotalBase *tb;
  bool won;
  int slices;
  const uint16 *order;
} SRC;

// Reads the slices of step k into slot k % AHEAD.
void SourceRead(int k) {
  SourceSlot &slot = SOURCE[k % AHEAD];
  ZelphTotalBase *tb = SRC.tb;
  const uint64 s = SRC.order[k], bytes = tb->PawnMult8;
  const int stored = SRC.won ? tb->mar_pro[s] : tb->per_pro[s];
  slot.empty = stored == 0;
  if (!slot.empty && SRC.won) {
    // Its updates will reach these slices: the I/O threads may load them now.
    const sint16 *reach = (tb->PEDONE ? PASSO_DES_PEDONE : PASSO_DES_NORMALE)[k];
    for (int j = 0; j < 10 && reach[j] >= 0; j++) SetFlag(WANT[reach[j]]);
    Progress();
  }
  if (!slot.empty) {
    DISCO_FREAD2(slot.bits, bytes, SRC.won ? tb->Fmar : tb->Fper, s * bytes, stored);
    if (SRC.won) DISCO_FREAD2(slot.vit, bytes, tb->Fvit, s * bytes, tb->vit_pro[s]);
  }
  slot.step.store(k, std::memory_order_release);
}

// Writes the slices of step k back from slot k % AHEAD.
void SourceWrite(int k) {
  SourceSlot &slot = SOURCE[k % AHEAD];
  ZelphTotalBase *tb = SRC.tb;
  const uint64 s = SRC.order[k], bytes = tb->PawnMult8;
  if (SRC.won) {
    tb->mar_pro[s] = DISCO_FWRITE2(slot.bits, bytes, tb->Fmar, s * bytes);
    tb->vit_pro[s] = DISCO_FWRITE2(slot.vit, bytes, tb->Fvit, s * bytes);
  } else {
    tb->per_pro[s] = DISCO_FWRITE2(slot.bits, bytes, tb->Fper, s * bytes);
  }
}

void SourceJob(int write, int read) {
  SOURCE_JOBS.fetch_add(1, std::memory_order_relaxed);
  Submit([write, read] {
    if (write >= 0) SourceWrite(write);
    if (read >= 0) SourceRead(read);
    SOURCE_JOBS.fetch_sub(1, std::memory_order_release);
  });
}

// ---------------------------------------------------------------------------------
// Bit-slice cache.

// Takes the lowest free bit buffer (under the cache mutex in a won-position pass).
int TakeBitBuffer() {
  if (!dbp_libero) BuilderFatal("DESTRO BITS!\n");
  const int b = __builtin_ctzll(dbp_libero);
  dbp_libero &= ~(1ULL << b);
  return b;
}

// Loads MAR bit slice `fetta` of `tb` into a free bit buffer (lost-position pass).
// Buffers whose slices are being written back come free again: only a cache full of
// slices that stay resident ends the build.
void aDESbits(ZelphTotalBase *tb, int fetta) {
  int b = -1;
  DiskWait("waiting for a free bit buffer", tb->string, [&b] {
    Locked l;
    if (!dbp_libero && !BITS_WRITING.load(std::memory_order_relaxed)) BuilderFatal("DESTRO BITS!\n");
    if (dbp_libero) b = TakeBitBuffer();
    return b >= 0;
  });
  DISCO_FREAD2(des_bit_pila[b], tb->PawnMult8, tb->Fmar, (uint64)fetta * tb->PawnMult8, tb->mar_pro[fetta]);
  DES_NUM_FETTA[fetta] = b;
  DEST_BITS[fetta].store(des_bit_pila[b], std::memory_order_relaxed);
}

// Hands resident MAR bit slice `fetta` to a helper thread, which writes it back and
// frees its buffer (lost-position pass).
void zDESbits(ZelphTotalBase *tb, int fetta) {
  const int b = DES_NUM_FETTA[fetta];
  DEST_BITS[fetta].store(nullptr, std::memory_order_relaxed);
  DES_NUM_FETTA[fetta] = -1;
  BITS_WRITING.fetch_add(1, std::memory_order_relaxed);
  Submit([tb, fetta, b] {
    tb->mar_pro[fetta] = DISCO_FWRITE2(des_bit_pila[b], tb->PawnMult8, tb->Fmar, (uint64)fetta * tb->PawnMult8);
    Locked l;
    dbp_libero |= 1ULL << b;
    BITS_WRITING.fetch_sub(1, std::memory_order_release);
  });
}

// ---------------------------------------------------------------------------------
// Counter-slice cache of the won-position pass.  A slice is claimed under the cache
// mutex (BUSY), decoded or coded outside it, and published under it again, so that
// the I/O threads code several slices at once and the buffer thread never waits for
// another slice's coding to take the mutex.  The work files are read and written at
// explicit offsets, and each slice has an area of its own.

// 1: already resident; 0: no counter buffer free (for a load `ahead` of the slice's
// updates, fewer than NEEDED_AT_ONCE); 2: another thread is loading or writing it; 3:
// loaded now.
int ott_dest(ZelphTotalBase *tb, int x, bool ahead) {
  int b, stored;
  {
    Locked l;
    if (PILA_DEST[x].load(std::memory_order_relaxed)) return 1;
    if (BUSY[x].load(std::memory_order_relaxed)) return 2;
    if (!DEST_LIB || (ahead && __builtin_popcountll(DEST_LIB) <= NEEDED_AT_ONCE)) return 0;
    b = __builtin_ctzll(DEST_LIB);
    DEST_LIB &= ~(1ULL << b);
    BUSY[x].store(1, std::memory_order_relaxed);
    stored = tb->rima_pro[x];
  }
  DISCO_FREAD1(DESTRA[b], tb->PawnMult, tb->Frima, (uint64)x * tb->PawnMult, stored);
  {
    Locked l;
    DES_RICER[x] = b;
    DIRTY[x] = 0;
    lDES[x].store(0, std::memory_order_relaxed);
    hDES[x].store(1, std::memory_order_relaxed);
    PILA_DEST[x].store(DESTRA[b], std::memory_order_release);
    BUSY[x].store(0, std::memory_order_relaxed);
  }
  Progress();
  return 3;
}

// The lost bits of resident slice x, loaded by the buffer thread when the first of its
// positions is lost in the pass: most slices lose none, and their bits are neither
// read nor written.
uint8 *LostBits(ZelphTotalBase *tb, int x) {
  int bits, stored;
  {
    Locked l;
    bits = TakeBitBuffer();
    stored = tb->per_pro[x];
  }
  DISCO_FREAD2(des_bit_pila[bits], tb->PawnMult8, tb->Fper, (uint64)x * tb->PawnMult8, stored);
  Locked l;
  DES_NUM_FETTA[x] = bits;
  DEST_BITS[x].store(des_bit_pila[bits], std::memory_order_relaxed);
  return des_bit_pila[bits];
}

// 1: never loaded (now marked done); 2: already written back; 0: a handed-over buffer
// still holds updates for it; 4: another thread is loading or writing it; 3: written
// back now.
int DESlim(ZelphTotalBase *tb, int x) {
  int r, bits;
  bool dirty;
  {
    Locked l;
    if (lDES[x].load(std::memory_order_relaxed)) return 2;
    if (BUSY[x].load(std::memory_order_relaxed)) return 4;
    if (DES_RICER[x] < 0) {
      lDES[x].store(1, std::memory_order_relaxed);
      return 1;
    }
    for (int b = 0; b < BUFFERS; b++)
      if (BUF_DENSO[b].load(std::memory_order_acquire) && BUF_UTIL[x][b]) return 0;
    // No update for the slice can come any more: it leaves the cache now.
    r = DES_RICER[x];
    bits = DES_NUM_FETTA[x];
    dirty = DIRTY[x];
    BUSY[x].store(1, std::memory_order_relaxed);
    PILA_DEST[x].store(nullptr, std::memory_order_relaxed);
  }
  int stored = 0, stored_bits = 0;
  if (dirty) {
    stored = DISCO_FWRITE1(DESTRA[r], tb->PawnMult, tb->Frima, (uint64)x * tb->PawnMult);
    if (bits >= 0) stored_bits = DISCO_FWRITE2(des_bit_pila[bits], tb->PawnMult8, tb->Fper, (uint64)x * tb->PawnMult8);
  }
  {
    Locked l;
    if (dirty) tb->rima_pro[x] = stored;
    if (bits >= 0) {
      if (dirty) tb->per_pro[x] = stored_bits;
      DEST_BITS[x].store(nullptr, std::memory_order_relaxed);
      DES_NUM_FETTA[x] = -1;
      dbp_libero |= 1ULL << bits;
    }
    DES_RICER[x] = -1;
    DEST_LIB |= 1ULL << r;
    lDES[x].store(1, std::memory_order_relaxed);
    BUSY[x].store(0, std::memory_order_relaxed);
  }
  Progress();
  return 3;
}

// Applies the first `PROP` entries of an update buffer to `tb` by the counter rule.
void buf_limp(const uint32 *BUF_QUO_REM, int PROP, ZelphTotalBase *tb) {
  const int N = NUMERO_DI_ITERAZIONE;
  // Runs of entries reach the same slice, which stays resident while the buffer is
  // handed over: its pointers are looked up once a run.
  int last = -1;
  uint8 *counters = nullptr, *lost = nullptr;
  for (int e = 0; e < PROP; e++) {
    const int s = (int)BUF_QUO_REM[2 * e];
    if (s != last) {
      counters = PILA_DEST[s].load(std::memory_order_acquire);
      if (!counters) {
        DiskWait("waiting for a free counter slice", tb->string, [&] {
          const int r = ott_dest(tb, s, false);
          return r == 1 || r == 3;
        });
        counters = PILA_DEST[s].load(std::memory_order_acquire);
      }
      SetFlag(oDES[s]);
      DIRTY[s] = 1;
      lost = DEST_BITS[s].load(std::memory_order_relaxed);
      last = s;
    }
    const uint32 i = BUF_QUO_REM[2 * e + 1];
    if (counters[i] == 1 && !lost) lost = LostBits(tb, s);
    CounterRule(tb, &counters[i], lost, (uint64)s, i, N);
  }
}

// Applies every handed-over buffer; true when there was one.
bool buf_scan(ZelphTotalBase *tb) {
  bool any = false;
  for (int b = 0; b < BUFFERS; b++) {
    if (!BUF_DENSO[b].load(std::memory_order_acquire)) continue;
    buf_limp(BUFFER[b], buf_conto[b], tb);
    {
      Locked l;
      buf_conto[b] = 0;
      for (auto &u : BUF_UTIL) u[b] = 0;
      BUF_DENSO[b].store(0, std::memory_order_release);
    }
    BUF_LINDO[b].store(1, std::memory_order_release);
    Progress();
    any = true;
  }
  return any;
}

void *pthread_buf(void *x) {
  ZelphTotalBase *des = ((typeTotalBase2 *)x)->desRTB;
  for (;;) {
    const uint64 seen = PROGRESS.load(std::memory_order_relaxed);
    if (MARCO_FINE.load(std::memory_order_acquire)) break;
    if (!buf_scan(des)) Idle(seen);
  }
  buf_scan(des);
  buf_scan(des);
  BUF_FINE.store(1, std::memory_order_release);
  Progress();
  return nullptr;
}

// One round of an I/O thread: writes back the finished slices that no buffer still
// updates, then loads the slices that updates are queued for; true when it did
// anything.
bool io_scan(ZelphTotalBase *tb, int slices) {
  bool did = false;
  for (int s = 0; s < slices; s++)
    if (hDES[s].load(std::memory_order_relaxed) && fDES[s].load(std::memory_order_acquire) &&
        !lDES[s].load(std::memory_order_relaxed) && !BUSY[s].load(std::memory_order_relaxed))
      did |= DESlim(tb, s) == 3;
  for (int s = 0; s < slices; s++)
    if (!hDES[s].load(std::memory_order_relaxed) && !BUSY[s].load(std::memory_order_relaxed)) {
      if (oDES[s].load(std::memory_order_relaxed))
        did |= ott_dest(tb, s, false) == 3;
      else if (WANT[s].load(std::memory_order_relaxed))
        did |= ott_dest(tb, s, true) == 3;
    }
  return did;
}

void *io_thread(void *x) {
  ZelphTotalBase *des = ((typeTotalBase2 *)x)->desRTB;
  const int slices = Slices(((typeTotalBase2 *)x)->sinRTB);
  for (;;) {
    const uint64 seen = PROGRESS.load(std::memory_order_relaxed);
    if (BUF_FINE.load(std::memory_order_acquire)) break;
    if (!io_scan(des, slices)) Idle(seen);
  }
  // Every update is applied: what is left is written back, a slice that another I/O
  // thread is writing by that thread.
  for (int s = 0; s < slices; s++)
    if (fDES[s].load(std::memory_order_acquire) && !lDES[s].load(std::memory_order_relaxed) && DESlim(des, s) == 0)
      BuilderFatal("MALATO DESTRO\n");
  IO_FINE.fetch_add(1, std::memory_order_release);
  Progress();
  return nullptr;
}

// The step being scanned (its number and the slices it reaches), the step whose
// updates each handed-over buffer holds, and the buffer being filled.
int STEP;
const sint16 *STEP_REACH;
int BUF_STEP[BUFFERS];
uint32 *FillStart() { return BUFFER[BUF_CHE]; }

void HandOver() {
  const int full = BUF_CHE;
  buf_conto[full] = (int)((DISK_FILL - FillStart()) / 2);
  // A buffer holds the updates of one step, which reach only the step's slices.
  for (int j = 0; j < 10 && STEP_REACH[j] >= 0; j++) BUF_UTIL[STEP_REACH[j]][full] = 1;
  BUF_STEP[full] = STEP;
  BUF_DENSO[full].store(1, std::memory_order_release);
  Progress();
  BUF_CHE = (full + 1) & 3;
  const int b = BUF_CHE;
  DiskWait("waiting for a clean update buffer", PASS_TABLES.desRTB->string,
           [b] { return BUF_LINDO[b].load(std::memory_order_acquire) != 0; });
  BUF_LINDO[b].store(0, std::memory_order_relaxed);
  DISK_FILL = FillStart();
  DISK_FILL_END = DISK_FILL + 2 * (size_t)DISK_BUFFER_ENTRIES;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Work files.

namespace {

// The four work files of a table and the length tables of their slices.
struct WorkFile {
  const char *prefix;
  FILE **F;
  int **lengths;
};
std::array<WorkFile, 4> WorkFiles(ZelphTotalBase *tb) {
  return {{{"RIMA", &tb->Frima, &tb->rima_pro},
           {"MARC", &tb->Fmar, &tb->mar_pro},
           {"VITT", &tb->Fvit, &tb->vit_pro},
           {"PERD", &tb->Fper, &tb->per_pro}}};
}

}  // namespace

void DiskCreateWorkFiles(ZelphTotalBase *tb) {
  char path[BUILD_PATH];
  for (const WorkFile &f : WorkFiles(tb)) {
    WorkPath(tb, f.prefix, path, sizeof path);
    *f.F = FreshFile(path);
    *f.lengths = (int *)calloc(SLICES_MAX, sizeof(int));
    if (!*f.lengths) BuilderFatal("Out of memory for the slice lengths of %s\n", tb->string);
  }
  tb->sbuf = SliceBuffer(tb->PawnMult);
  tb->mbuf = SliceBuffer(tb->PawnMult8);
  tb->vbuf = SliceBuffer(tb->PawnMult8);
  tb->pbuf = SliceBuffer(tb->PawnMult8);
}

void DiskRemoveWorkFiles(ZelphTotalBase *tb) {
  char path[BUILD_PATH];
  for (const WorkFile &f : WorkFiles(tb)) {
    if (*f.F) fclose(*f.F);
    *f.F = nullptr;
    WorkPath(tb, f.prefix, path, sizeof path);
    unlink(path);
    ForgetOnFatal(path);
    free(*f.lengths);
    *f.lengths = nullptr;
  }
  uint8 **buffers[] = {&tb->sbuf, &tb->mbuf, &tb->vbuf, &tb->pbuf};
  for (uint8 **b : buffers) {
    free(*b);
    *b = nullptr;
  }
}

int DISCO_FWRITE1(const uint8 *A, uint64 pro, FILE *F, uint64 offset) {
  if (pro >= 1024) {
    // The coder runs over a copy: a slice whose coding is not shorter is stored raw,
    // recognised by its stored length equal to the slice's.
    uint8 *copy = Scratch(COPY, (size_t)pro), *coded = Scratch(CODED, HuffmanBound((size_t)pro));
    memcpy(copy, A, (size_t)pro);
    const int len = huffman1(copy, coded, (int)pro);
    if ((uint64)len < pro) {
      WriteAt(F, coded, (uint64)len, offset);
      return len;
    }
  }
  WriteAt(F, A, pro, offset);
  return (int)pro;
}

void DISCO_FREAD1(uint8 *A, uint64 pro, FILE *F, uint64 offset, int stored) {
  ReadAt(F, A, (uint64)stored, offset);
  if ((uint64)stored != pro && !dehuffman1(A, (uint64)stored, pro)) BuilderFatal("MALATO RIMA slice\n");
}

int DISCO_FWRITE2(const uint8 *A, uint64 pro, FILE *F, uint64 offset) {
  // Most bit slices hold no bit at all: such a slice is stored as no bytes.
  uint64 i = 0;
  while (i < pro && !A[i]) i++;
  if (i == pro) return 0;
  uint8 *copy = Scratch(COPY, (size_t)pro), *coded = Scratch(CODED, (size_t)pro + SLICE_SLACK);
  memcpy(copy, A, (size_t)pro);
  const int len = huffman2(copy, coded, (int)pro);
  WriteAt(F, coded, (uint64)len, offset);
  return len;
}

void DISCO_FREAD2(uint8 *A, uint64 pro, FILE *F, uint64 offset, int stored) {
  if (stored == 0) {
    memset(A, 0, (size_t)pro);
    return;
  }
  ReadAt(F, A, (uint64)stored, offset);
  if ((uint64)stored != pro && !dehuffman2(A, (uint64)stored, pro)) BuilderFatal("MALATO bit slice\n");
}

// ---------------------------------------------------------------------------------
// Caches and buffers of a build.

void iniz_una(ZelphTotalBase *tb) {
  for (auto &b : BUFFER) {
    b = (uint32 *)malloc(2 * sizeof(uint32) * (size_t)DISK_BUFFER_ENTRIES);
    if (!b) BuilderFatal("Out of memory for the update buffers\n");
  }
  CACHE = CACHE_MAX * (tb->PawnMult + tb->PawnMult8) <= DISK_CACHE_ROOM ? CACHE_MAX : 32;
  ALL_FREE = CACHE == 64 ? ~0ULL : (1ULL << CACHE) - 1;
  for (int b = 0; b < CACHE; b++) {
    DESTRA[b] = SliceBuffer(tb->PawnMult);
    des_bit_pila[b] = SliceBuffer(tb->PawnMult8);
  }
  for (SourceSlot &slot : SOURCE) {
    slot.bits = SliceBuffer(tb->PawnMult8);
    slot.vit = SliceBuffer(tb->PawnMult8);
  }
  DEST_LIB = dbp_libero = ALL_FREE;
  for (int s = 0; s < SLICES_MAX; s++) {
    PILA_DEST[s].store(nullptr);
    DEST_BITS[s].store(nullptr);
    DES_RICER[s] = DES_NUM_FETTA[s] = -1;
  }
  HelpersStart(DISK_IO_THREADS < 2 ? 1 : 2);
}

void fine_una() {
  HelpersEnd();
  for (auto &b : BUFFER) {
    free(b);
    b = nullptr;
  }
  for (int b = 0; b < CACHE; b++) {
    free(DESTRA[b]);
    free(des_bit_pila[b]);
    DESTRA[b] = des_bit_pila[b] = nullptr;
  }
  for (SourceSlot &slot : SOURCE) {
    free(slot.bits);
    free(slot.vit);
    slot.bits = slot.vit = nullptr;
  }
}

void DiskBitsReset() {
  for (int s = 0; s < SLICES_MAX; s++) {
    DEST_BITS[s].store(nullptr, std::memory_order_relaxed);
    DES_NUM_FETTA[s] = -1;
  }
  dbp_libero = ALL_FREE;
}

uint8 *DiskMarBits(ZelphTotalBase *tb, uint64 slice) {
  uint8 *bits = DEST_BITS[slice].load(std::memory_order_relaxed);
  if (!bits) {
    aDESbits(tb, (int)slice);
    bits = DEST_BITS[slice].load(std::memory_order_relaxed);
  }
  return bits;
}

void DiskBitsWriteRow(ZelphTotalBase *tb, const sint16 *row) {
  for (int j = 0; j < 8 && row[j] >= 0; j++)
    if (DEST_BITS[row[j]].load(std::memory_order_relaxed)) zDESbits(tb, row[j]);
}

void DiskBitsWriteAll(ZelphTotalBase *tb) {
  for (int s = 0; s < Slices(tb); s++)
    if (DEST_BITS[s].load(std::memory_order_relaxed)) zDESbits(tb, s);
  DiskWait("waiting for the bit slices to be written", tb->string,
           [] { return BITS_WRITING.load(std::memory_order_acquire) == 0; });
}

void DiskSourceStart(ZelphTotalBase *tb, bool won_pass) {
  SRC = {tb, won_pass, Slices(tb), tb->PEDONE ? RIMAP_PEDONE : RIMAP_NORMALE};
  for (SourceSlot &slot : SOURCE) slot.step.store(-1, std::memory_order_relaxed);
  for (int k = 0; k < AHEAD && k < SRC.slices; k++) SourceJob(-1, k);
}

uint8 *DiskSource(int k, uint8 **vit) {
  SourceSlot &slot = SOURCE[k % AHEAD];
  DiskWait("waiting for a source slice", SRC.tb->string,
           [&slot, k] { return slot.step.load(std::memory_order_acquire) == k; });
  *vit = slot.vit;
  if (SRC.won) {
    // The step's updates are about to be queued: its slices are needed now.
    STEP = k;
    STEP_REACH = (SRC.tb->PEDONE ? PASSO_DES_PEDONE : PASSO_DES_NORMALE)[k];
    if (!slot.empty)
      for (int j = 0; j < 10 && STEP_REACH[j] >= 0; j++) SetFlag(oDES[STEP_REACH[j]]);
  }
  return slot.empty ? nullptr : slot.bits;
}

void DiskSourceDone(int k, bool changed) {
  const int next = k + AHEAD < SRC.slices ? k + AHEAD : -1;
  if (changed || next >= 0) SourceJob(changed ? k : -1, next);
}

void DiskSourceEnd() {
  DiskWait("waiting for the source slices to be written", SRC.tb->string,
           [] { return SOURCE_JOBS.load(std::memory_order_acquire) == 0; });
}

void DiskWonPassStart(ZelphTotalBase *sinRTB, ZelphTotalBase *desRTB) {
  DEST_LIB = ALL_FREE;
  MARCO_FINE.store(0);
  for (int s = 0; s < SLICES_MAX; s++) {
    PILA_DEST[s].store(nullptr, std::memory_order_relaxed);
    DES_RICER[s] = -1;
    oDES[s].store(0, std::memory_order_relaxed);
    WANT[s].store(0, std::memory_order_relaxed);
    hDES[s].store(0, std::memory_order_relaxed);
    fDES[s].store(0, std::memory_order_relaxed);
    lDES[s].store(0, std::memory_order_relaxed);
    BUSY[s].store(0, std::memory_order_relaxed);
  }
  for (int b = 0; b < BUFFERS; b++) {
    BUF_DENSO[b].store(0, std::memory_order_relaxed);
    BUF_LINDO[b].store(b ? 1 : 0, std::memory_order_relaxed);
    buf_conto[b] = 0;
  }
  memset(BUF_UTIL, 0, sizeof BUF_UTIL);
  BUF_CHE = 0;
  DISK_FILL = FillStart();
  DISK_FILL_END = DISK_FILL + 2 * (size_t)DISK_BUFFER_ENTRIES;
  IO_FINE.store(0);
  BUF_FINE.store(0);
  DiskBitsReset();
  // Everything above, the pass number and the SUPP marker are in place before the
  // threads start.
  PASS_TABLES = {sinRTB, desRTB};
  // An I/O thread keeps about six slices of scratch for the coders: tables with large
  // slices get fewer of them.
  const uint64 room = std::max<uint64>(1, CODER_ROOM / (6 * desRTB->PawnMult));
  IO_RUNNING = std::clamp((int)std::min<uint64>((uint64)DISK_IO_THREADS, room), 1, DISK_IO_THREADS_MAX);
  for (int t = 0; t < IO_RUNNING; t++) {
    const int e = pthread_create(&IO_THREADS[t], nullptr, io_thread, &PASS_TABLES);
    if (e) BuilderFatal("Cannot start an I/O thread of a disk-mode pass: %s\n", strerror(e));
  }
  const int e = pthread_create(&BUF_THREAD, nullptr, pthread_buf, &PASS_TABLES);
  if (e) BuilderFatal("Cannot start the buffer thread of a disk-mode pass: %s\n", strerror(e));
}

void DiskBufferFull() { HandOver(); }

namespace {

// A buffer handed over before step `oldest` still waits to be applied.
bool BuffersBehind(int oldest) {
  for (int b = 0; b < BUFFERS; b++)
    if (BUF_DENSO[b].load(std::memory_order_acquire) && BUF_STEP[b] < oldest) return true;
  return false;
}

}  // namespace

void DiskHandOver() {
  // A buffer without updates holds nothing back: it stays in hand.
  if (DISK_FILL != FillStart()) HandOver();
  // The next step may start when the buffers still to be applied are of its last
  // BEHIND_STEPS steps.
  const int oldest = STEP + 1 - BEHIND_STEPS;
  if (BuffersBehind(oldest))
    DiskWait("waiting for the buffer thread", PASS_TABLES.desRTB->string, [oldest] { return !BuffersBehind(oldest); });
}

void DiskSlicesFinished(const sint16 *row) {
  for (int j = 0; j < 8 && row[j] >= 0; j++) fDES[row[j]].store(1, std::memory_order_release);
  if (row[0] >= 0) Progress();
}

void DiskWonPassEnd() {
  MARCO_FINE.store(1, std::memory_order_release);
  Progress();
  DiskWait("waiting for the disk-mode threads to end", PASS_TABLES.desRTB->string,
           [] { return IO_FINE.load(std::memory_order_acquire) == IO_RUNNING; });
  pthread_join(BUF_THREAD, nullptr);
  for (int t = 0; t < IO_RUNNING; t++) pthread_join(IO_THREADS[t], nullptr);
  // Every slice loaded in the pass is written back.
  if (DEST_LIB != ALL_FREE) BuilderFatal("MALATO DESTRO\n");
}

void DiskWait(const char *what, const char *table, const std::function<bool()> &ready) {
  uint64 seen = PROGRESS.load(std::memory_order_relaxed), since = GetClock(), told = 0;
  for (;;) {
    const uint64 p = PROGRESS.load(std::memory_order_relaxed), now = GetClock();
    if (ready()) return;
    if (p != seen) {
      seen = p;
      since = now;
      told = 0;
    } else if (const uint64 minutes = (now - since) / DISK_WATCHDOG_MINUTE_US; minutes > told) {
      if (minutes >= (uint64)DISK_WATCHDOG_MINUTES)
        BuilderFatal("Disk mode stalled %s (%s): no progress for %d minutes\n", what, table, DISK_WATCHDOG_MINUTES);
      printf("No progress for %d minute%s %s (%s)\n", (int)minutes, minutes == 1 ? "" : "s", what, table);
      fflush(stdout);
      told = minutes;
    }
    AwaitProgress(p, 10000);
  }
}
