/*
 * Encodes a cairo surface as PNG into a CSafeFile, which receives the bytes through WritePart as
 * cairo streams them. The file is committed only after a complete encode and discarded on any
 * failure once it is open. Each failure leaves one message in problem, copied to error when asked
 * for, with errno taken from the file.
 */
#include "platform/vstgui/PngFile.h"

#include <cairo.h>

#include <cerrno>
#include <cstring>

#include "engine/SafeFile.h"

namespace {

// Returning WRITE_ERROR stops cairo's encoder, and Write tells that apart from cairo's own errors.
cairo_status_t WritePart(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<CSafeFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

namespace PngFile {

bool Write(cairo_surface_t* surface, const char* path, std::string* error) {
  std::string problem;
  bool ok = false;
  CSafeFile file;
  if (!path) {
    problem = "no file name given";
  } else if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    problem = std::string(path) + ": cannot write the picture: there is none";
  } else if (file.Open(path, problem)) {
    // Drawing still pending on the surface reaches its pixels before they are encoded.
    cairo_surface_flush(surface);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, WritePart, &file);
    if (status == CAIRO_STATUS_SUCCESS) {
      ok = file.Commit(problem);
    } else if (status == CAIRO_STATUS_WRITE_ERROR) {
      // The file's own failure, with its reason.
      if (file.Finish(problem)) problem = std::string(path) + ": cannot write file: " + std::strerror(EIO);
    } else {
      problem = std::string(path) + ": cannot write the picture: " + cairo_status_to_string(status);
    }
    if (!ok) file.Discard();
  }
  if (ok) return true;
  if (error) *error = problem;
  errno = file.ErrorCode();
  return false;
}

}  // namespace PngFile
