#pragma once
// What a file's name says of it, from the name alone (no file is looked at):
// shared by the instrument and the command-line tools, so that both tell a
// preset from a wave file the same way when they write it and when they
// read it. Only "/" separates path components.

#include <string>

namespace FileUtils {

// Whether path ends in extension (given with or without its leading dot),
// letters compared without regard to case; a name that is only the
// extension does not count. A null or empty extension matches every path.
bool HasExtension(const std::string& path, const char* extension);

// Whether path names a wave file (".wav", in any letter case) rather than a
// preset: such a path is read and written as a wavetable, never as a preset.
bool IsWavePath(const std::string& path);

}  // namespace FileUtils
