#pragma once
// Recursive mutex. The engine lock (held by the parameter store) and the
// editor's open/close lock are instances of it.

#include <pthread.h>

class CAccessLock {
 public:
  CAccessLock();
  ~CAccessLock();
  CAccessLock(const CAccessLock&) = delete;
  CAccessLock& operator=(const CAccessLock&) = delete;

  void Lock() { pthread_mutex_lock(&m_mutex); }
  void Unlock() { pthread_mutex_unlock(&m_mutex); }
  // Takes the lock only when no other thread holds it; true when taken.
  bool TryLock() { return pthread_mutex_trylock(&m_mutex) == 0; }

 private:
  pthread_mutex_t m_mutex;
};

// Scope guard for CAccessLock.
class CAutoLock {
 public:
  explicit CAutoLock(CAccessLock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~CAutoLock() { m_lock.Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CAccessLock& m_lock;
};

// Scope guard for a lock that may be absent (null): takes it when there is one.
class CAutoLockIfAny {
 public:
  explicit CAutoLockIfAny(CAccessLock* lock) : m_lock(lock) {
    if (m_lock) m_lock->Lock();
  }
  ~CAutoLockIfAny() {
    if (m_lock) m_lock->Unlock();
  }
  CAutoLockIfAny(const CAutoLockIfAny&) = delete;
  CAutoLockIfAny& operator=(const CAutoLockIfAny&) = delete;

 private:
  CAccessLock* m_lock;
};
