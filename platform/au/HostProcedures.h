#pragma once
// Which threads run a host's procedure (a unit's time callback, a
// listener's procedure) and which of those wait in a call that waits for
// other threads' procedures (a set or clear of a unit's host callbacks, a
// listener's dispose or removal). One record for the process, kept by the
// platform library, so that every unit's callbacks and the listeners see
// each other's threads.
//
// The rule those waits follow, so that no two of them wait for each other
// for good:
// - A wait made from outside any procedure waits for every procedure it
//   concerns. Its thread runs no procedure, so no other wait waits for it.
// - A wait made from inside a procedure waits likewise, except for a
//   procedure whose thread is itself waiting in such a call (inside a
//   procedure too, or it would not be running one). Each wait of a circle
//   of waits is made from inside a procedure and waits for a waiting
//   thread, so each of them stops waiting; the procedures it left running
//   may still be running when it returns.
// - Nobody waits for a procedure of its own thread: it could not end.
// A procedure's mark and a wait's mark are scopes: they end however the
// call ends (a return, an exception, a cancelled thread).

#include <thread>

// This thread runs a host's procedure while the scope lives (nested scopes
// count: a procedure may call another one). Costs one thread-local count:
// time queries take it on the render thread.
class CHostProcedureScope {
 public:
  CHostProcedureScope();
  ~CHostProcedureScope();
  CHostProcedureScope(const CHostProcedureScope&) = delete;
  CHostProcedureScope& operator=(const CHostProcedureScope&) = delete;
};

// Whether this thread runs a host's procedure now.
bool InHostProcedure();

// This thread waits for other threads' procedures while the scope lives.
// Made from inside a procedure, it marks the thread as waiting (and wakes
// the listeners' waits, which may now stop waiting for it); outside any
// procedure it marks nothing, since no wait concerns the thread.
class CProcedureWaitScope {
 public:
  CProcedureWaitScope();
  ~CProcedureWaitScope();
  // Whether the waiting thread may leave the procedures of thread running:
  // it is inside a procedure itself and thread waits in such a call too.
  bool MayLeave(std::thread::id thread) const;
  CProcedureWaitScope(const CProcedureWaitScope&) = delete;
  CProcedureWaitScope& operator=(const CProcedureWaitScope&) = delete;

 private:
  bool m_marked;
};
