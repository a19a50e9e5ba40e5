#pragma once
// Counts the calls that can put the current thread to sleep, while a probe is armed on it, so a
// test can prove that the audio thread never blocks. The test binary interposes:
//   pthread_mutex_lock, pthread_mutex_timedlock, pthread_mutex_clocklock, pthread_rwlock_rdlock,
//   pthread_rwlock_wrlock, pthread_cond_wait, pthread_cond_timedwait, pthread_cond_clockwait,
//   sem_wait, sem_timedwait, sem_clockwait, and the futex waits made through syscall() (as
//   std::atomic::wait and std::counting_semaphore do).
// What it cannot see: glibc's own futex calls, made inline inside libc (the slow paths of the
// calls above, which are counted at their entry), and raw `syscall` instructions in other
// libraries. Try-locks and unlocks never sleep and are not counted.
//
// Mutex locks on a mutex that lies inside a range given to `allow` are counted apart: the
// worker pool's designed wake-up (one lock of each worker's wake event per block) is told from
// any other lock that way.
//
// FreedMemoryPoison fills every block freed (by any thread) with 0xA5 while it lives, so that a
// read of freed memory returns garbage at once, and a call through a freed object's vtable
// crashes, instead of finding the old contents still in place.
#include <cstddef>

namespace vxtest
{
struct BlockingCounts
{
    long mutexLocks = 0; // pthread_mutex_lock outside the allowed ranges
    long timedLocks = 0; // timed and clock mutex locks
    long rwLocks = 0;
    long condWaits = 0;
    long semWaits = 0;
    long futexWaits = 0;
    long allowedLocks = 0; // mutex locks inside the allowed ranges

    long blocking() const { return mutexLocks + timedLocks + rwLocks + condWaits + semWaits + futexWaits; }
};

struct BlockingProbe
{
    BlockingProbe();
    ~BlockingProbe();

    // Mutex locks on a mutex within [begin, begin + size) count as allowedLocks (up to 16).
    void allow (const void* begin, std::size_t size);
    BlockingCounts counts() const;

    // False in builds without the interposers (the thread sanitizer brings its own).
    static bool available();
};

struct FreedMemoryPoison
{
    FreedMemoryPoison();
    ~FreedMemoryPoison();
};
} // namespace vxtest
