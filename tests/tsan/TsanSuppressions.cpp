// ThreadSanitizer's built-in suppressions for this executable. The drawing
// libraries (cairo with FreeType, fontconfig and pixman below it) are not
// instrumented: they hand blocks between threads through reference counts
// and pools whose atomic operations the sanitizer cannot see, so their
// copies into, and frees of, blocks another thread's drawing used before
// look like races. Separate cairo contexts on separate threads are safe;
// reports of accesses made from inside those libraries are dropped.
// Xlib (and the X extension libraries cairo uses beside it, which lock a
// connection through Xlib) is not instrumented either: its per-connection
// locks are taken and given back through paths the sanitizer does not
// follow (it sees a window's connection still locked by the thread that
// opened it when the thread that services or closes the window locks it),
// so its own locking is left out.

extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcairo.so\n"
         "called_from_lib:libfreetype.so\n"
         "called_from_lib:libfontconfig.so\n"
         "called_from_lib:libpixman-1.so\n"
         "called_from_lib:libX11.so\n"
         "called_from_lib:libXrender.so\n"
         "called_from_lib:libXext.so\n";
}
