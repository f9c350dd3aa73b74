/*
 * Writes one output either through m_safe (a regular file or a new name, written beside its target
 * and renamed only on Commit) or straight to a FILE* stream for standard output, a device or a
 * pipe; m_stream picks the path each method takes. Calls run Open, then Write, WriteAt and Flush,
 * then Finish and Commit, and Discard undoes any of them. Each failure sets error to one line
 * through Fail and returns false.
 */
#include "tools/render/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Full buffering of 64 KiB for an opened device or pipe, so small writes reach it in large pieces.
const size_t STREAM_BUFFER_BYTES = 1 << 16;

}  // namespace

// Always returns false so callers can return its result directly; a code of 0 adds no system text,
// otherwise e.g. "out.wav: cannot write file: " followed by strerror(EIO).
bool COutputFile::Fail(const std::string& what, int code, std::string& error) {
  error = m_name + ": " + what;
  if (code != 0) error += std::string(": ") + std::strerror(code);
  return false;
}

bool COutputFile::Open(const std::string& path, FILE* standardOutput, std::string& error) {
  // Discard runs first so a second Open leaves behind no stream or temporary file from the
  // previous one.
  Discard();
  m_name = path;
  m_finished = false;
  if (path == "-") {
    if (!standardOutput) return Fail("no standard output", 0, error);
    m_file = standardOutput;
    m_stream = true;
    m_ownsFile = false;
    return true;
  }
  struct stat info;
  // A path that does not exist, a directory or a regular file falls through to m_safe, which
  // decides on them.
  if (stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
    // A device or a pipe is written to as it is. It is opened without
    // waiting: a pipe no program reads is refused now rather than holding
    // the program in open() until one comes.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      const int code = errno;
      // ENXIO from a non-blocking open of a FIFO means no reader, which gets its own message
      // instead of the system text.
      if (code == ENXIO && S_ISFIFO(info.st_mode)) return Fail("cannot write: no program reads the pipe", 0, error);
      return Fail("cannot open for writing", code, error);
    }
    // Written in blocking mode from here on: a reader that is slow is waited for.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 || !(m_file = fdopen(fd, "wb"))) {
      const int code = errno;
      // The descriptor is not yet owned by a FILE when fcntl or fdopen fails, so it is closed
      // here.
      close(fd);
      return Fail("cannot open for writing", code, error);
    }
    std::setvbuf(m_file, nullptr, _IOFBF, STREAM_BUFFER_BYTES);
    m_stream = true;
    m_ownsFile = true;
    return true;
  }
  m_stream = false;
  return m_safe.Open(path, error);
}

bool COutputFile::Write(const void* data, size_t size, std::string& error) {
  if (!m_stream) {
    if (!m_safe.IsOpen()) return Fail("cannot write: not open", 0, error);
    // When the write fails, Finish puts the failure into error; if Finish succeeds anyway, EIO is
    // reported instead.
    if (m_safe.Write(data, size)) return true;
    // Finish names the failure (and removes the temporary file).
    return m_safe.Finish(error) && Fail("cannot write file", EIO, error);
  }
  if (!m_file || m_finished) return Fail("cannot write: not open", 0, error);
  if (size == 0) return true;
  errno = 0;
  // errno was cleared just before, so a short write that sets no errno is reported as EIO.
  if (std::fwrite(data, 1, size, m_file) != size) return Fail("cannot write file", errno ? errno : EIO, error);
  return true;
}

bool COutputFile::WriteAt(uint64_t offset, const void* data, size_t size, std::string& error) {
  if (!m_stream) {
    if (!m_safe.IsOpen()) return Fail("cannot write: not open", 0, error);
    if (m_safe.WriteAt(offset, data, size)) return true;
    // Finish names the failure (and removes the temporary file).
    return m_safe.Finish(error) && Fail("cannot write file", EIO, error);
  }
  if (!m_file || m_finished) return Fail("cannot write: not open", 0, error);
  if (m_stream) return Fail("cannot go back in a stream", 0, error);
  errno = 0;
  if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0 ||
      (size && std::fwrite(data, 1, size, m_file) != size) || fseeko(m_file, 0, SEEK_END) != 0)
    return Fail("cannot write file", errno ? errno : EIO, error);
  return true;
}

bool COutputFile::Flush(std::string& error) {
  if (!m_stream) return true;
  if (!m_file || m_finished) return Fail("cannot write: not open", 0, error);
  errno = 0;
  if (std::fflush(m_file) != 0) return Fail("cannot write file", errno ? errno : EIO, error);
  return true;
}

bool COutputFile::Finish(std::string& error) {
  if (!m_stream) return m_safe.Finish(error);
  // A stream already finished returns true again; one never opened fails.
  if (!m_file) return m_finished || Fail("cannot write: not open", 0, error);
  errno = 0;
  bool ok = std::fflush(m_file) == 0;
  int code = errno;
  // A close error is kept only when the flush succeeded, so the first failure's errno is the one
  // reported.
  if (m_ownsFile && std::fclose(m_file) != 0 && ok) {
    ok = false;
    code = errno;
  }
  m_file = nullptr;
  // After a failed Finish m_file is null and m_finished false, so a later Commit reports the
  // stream as not open.
  m_finished = ok;
  return ok || Fail("cannot write file", code ? code : EIO, error);
}

bool COutputFile::Commit(std::string& error) {
  if (!m_stream) return m_safe.Commit(error);
  // A stream has nothing to rename; Commit only makes sure it was finished.
  return m_finished || Finish(error);
}

void COutputFile::Discard() {
  m_safe.Discard();
  if (m_file && m_ownsFile) std::fclose(m_file);
  // Standard output is not owned, so it is only flushed and left open for the caller.
  if (m_file && !m_ownsFile) std::fflush(m_file);
  m_file = nullptr;
  m_finished = false;
}
