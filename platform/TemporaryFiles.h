#pragma once
// The temporary files a process is writing at the moment (a file written
// under a temporary name and renamed into place when complete), so that a
// signal that ends the process removes them and leaves the files they were
// to replace as they were. The list lives in the platform library: a
// process has one, shared by the programs and every plug-in they load.
//
// Adding and removing entries takes no lock; RemoveAll and the signal
// handler below are async-signal-safe.

#include <signal.h>

namespace Platform {
namespace TemporaryFiles {

// Remembers a temporary file; returns its slot (-1 when the list is full or
// the path too long: the file is then written, but not removed by a signal).
int Add(const char* path);
// Forgets a slot from Add (after the file was renamed or removed).
void Remove(int slot);
// Unlinks every temporary file remembered. Async-signal-safe.
void RemoveAll();
// How many are remembered now.
int Count();

// Makes `signal` remove the temporary files and then end the process as the
// signal's default action does (a shell sees the same status as before). A
// signal ignored now stays ignored.
void RemoveOnSignal(int signal);
// The handler RemoveOnSignal installs, for a program's own handler to call
// when it decides the signal ends the process.
void RemoveAndReraise(int signal);

// Blocks the signals that end a process while a temporary file is made and
// added (so none is made and then forgotten); restores them on destruction.
class CSignalsHeld {
 public:
  CSignalsHeld();
  ~CSignalsHeld();
  CSignalsHeld(const CSignalsHeld&) = delete;
  CSignalsHeld& operator=(const CSignalsHeld&) = delete;

 private:
  sigset_t m_saved;
};

}  // namespace TemporaryFiles
}  // namespace Platform
