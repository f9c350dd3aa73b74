#pragma once
// A cairo image written as a PNG file the way every file is written (see
// engine/SafeFile.h): under a temporary name, renamed over the target once
// complete, so a full disk leaves the old picture as it was and a folder,
// device or pipe is refused at once.

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace PngFile {

// False with `error` (when given) holding one line naming the file and the
// problem; errno is then the reason's code (0 when there is none).
bool Write(cairo_surface_t* surface, const char* path, std::string* error = nullptr);

}  // namespace PngFile
