// Fields that several search threads read and write without a lock.
//
// The transposition table, the stop flags and the node counters are shared between
// the search threads on purpose: a reader may see a slightly stale or mixed value,
// and the search is built to live with that (moves from the tables are tested before
// they are played, stale counters only delay a line of output).  Each access is a
// relaxed atomic load or store, which on x86 is the plain move the code would do
// anyway, but is defined behaviour in C++ and lets the thread checker tell these
// accesses from real races.  The value is aligned to its size, so that even a 64-bit
// field of a 32-bit build is read and written in one piece.
#pragma once

template <class T>
struct Relaxed {
  alignas(sizeof(T)) T v;

  T load() const { return __atomic_load_n(&v, __ATOMIC_RELAXED); }
  void store(T x) { __atomic_store_n(&v, x, __ATOMIC_RELAXED); }

  operator T() const { return load(); }
  Relaxed &operator=(T x) {
    store(x);
    return *this;
  }
  // Copying a whole record copies field by field, each field in one access.
  Relaxed &operator=(const Relaxed &o) {
    store(o.load());
    return *this;
  }
  // Counters belong to one thread; others only read them.
  T operator++(int) {
    const T x = load();
    store((T)(x + 1));
    return x;
  }
  T operator--(int) {
    const T x = load();
    store((T)(x - 1));
    return x;
  }
  Relaxed &operator+=(T d) {
    store((T)(load() + d));
    return *this;
  }
  Relaxed &operator-=(T d) {
    store((T)(load() - d));
    return *this;
  }
};
