#pragma once
// Path splitting and the modal file dialogs. Only "/" separates path
// components: a backslash is a plain character in a file name.

#include <string>

#include "engine/FileNames.h"

namespace FileUtils {

// The part before the last separator, without it; a path without separator
// comes back whole.
std::string ExtractDirPath(const std::string& path);

// The part after the last separator, cut before its last "."; no separator:
// the whole path; no dot: nothing is cut.
std::string ExtractFileName(const std::string& path);

// From the last "." of the whole path to its end, dot included; "" when the
// path has no dot.
std::string ExtractExtension(const std::string& path);

// The file a path built as folder + "/" + name + extension means: the path
// itself when it exists, else the entry of its folder whose name is the same
// but for the case of the extension ("Upper.P" for "Upper.p"), else the
// path unchanged.
std::string ResolveExtensionCase(const std::string& path);

// The path as a whole path from the root: a relative one is read from the
// working folder, "." parts and doubled separators are dropped, and ".."
// parts are taken back lexically where the result names the same file
// (else they stay). Empty stays empty; when the working folder cannot be
// read the path comes back as given.
std::string AbsolutePath(const std::string& path);

// Whether path names an entry inside folder (at any depth), decided by what
// the two name, not by how they are spelled: both are read as AbsolutePath
// reads them (from the working folder when relative; ".", doubled and
// trailing separators dropped), and a folder on path's way up that is
// folder itself (the same device and inode: one of them reached through a
// symbolic link, the other named by its real path) counts as folder. When
// it is, inFolder (optional) receives the path spelled from folder:
// AbsolutePath(folder), "/", and path's parts below it, as the entries of
// folder are spelled by anything that lists it from that name. An empty
// path or folder holds nothing.
bool IsInFolder(const std::string& path, const std::string& folder, std::string* inFolder = nullptr);

// Modal open panel for one file, optionally limited to extension (given with
// or without its leading dot), starting in folder (optional). On success the
// chosen path is given whole in path; false on cancel, and path is then left
// unchanged. title is not shown.
bool ShowLoadFileDialog(std::string& path, const char* title, const char* extension,
                        const char* folder = nullptr);

// Modal save panel starting in folder with name in its name field (both
// optional); otherwise as ShowLoadFileDialog. A chosen name without the
// extension gets it; replacing an existing file is confirmed by the user.
bool ShowSaveFileDialog(std::string& path, const char* folder, const char* title, const char* extension,
                        const char* name);

}  // namespace FileUtils
