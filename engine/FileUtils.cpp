#include "engine/FileUtils.h"

#include <dirent.h>
#include <unistd.h>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

#include "platform/FileDialogs.h"

namespace {

// The panels take a file type without its leading dot.
const char* StripDot(const char* extension) {
  if (extension && extension[0] == '.') return extension + 1;
  return extension;
}

}  // namespace

namespace FileUtils {

std::string ExtractDirPath(const std::string& path) {
  const size_t sep = path.rfind('/');
  if (sep == std::string::npos) return path;
  return path.substr(0, sep);
}

std::string ExtractFileName(const std::string& path) {
  const size_t sep = path.rfind('/');
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string ExtractExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return std::string();
  return path.substr(dot);
}

std::string ResolveExtensionCase(const std::string& path) {
  struct stat info;
  if (path.empty() || lstat(path.c_str(), &info) == 0) return path;
  const size_t sep = path.find_last_of('/');
  const std::string folder = sep == std::string::npos ? std::string(".") : path.substr(0, sep);
  const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return path;
  std::string found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string entry = e->d_name;
      if (entry.size() == name.size() && entry.compare(0, dot + 1, name, 0, dot + 1) == 0 &&
          strcasecmp(entry.c_str() + dot + 1, name.c_str() + dot + 1) == 0) {
        // The first in name order, so the choice does not depend on the
        // order the system lists them in.
        if (found.empty() || entry < found) found = entry;
      }
    }
    closedir(dir);
  }
  if (found.empty()) return path;
  return (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) + found;
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::string whole = path;
  if (whole[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)) || cwd[0] != '/') return path;
    whole = std::string(cwd) + "/" + path;
  }
  // One pass keeping the ".." parts, one taking them back.
  auto join = [&whole](bool dropParents) {
    std::vector<std::string> parts;
    size_t start = 1;
    while (start <= whole.size()) {
      size_t end = whole.find('/', start);
      if (end == std::string::npos) end = whole.size();
      const std::string part = whole.substr(start, end - start);
      if (part == "..") {
        if (!dropParents) parts.push_back(part);
        else if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? std::string("/") : out;
  };
  const std::string kept = join(false);
  const std::string lexical = join(true);
  if (lexical == kept) return kept;
  // Through a linked folder ".." leads elsewhere than the lexical parent.
  struct stat a, b;
  if (stat(kept.c_str(), &a) == 0 && stat(lexical.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return lexical;
  return kept;
}

bool IsInFolder(const std::string& path, const std::string& folder, std::string* inFolder) {
  if (path.empty() || folder.empty()) return false;
  const std::string whole = AbsolutePath(path);
  const std::string within = AbsolutePath(folder);
  if (whole.empty() || whole[0] != '/' || within.empty() || within[0] != '/') return false;
  // The parts of whole after its first `at` bytes, when they name an entry
  // below that folder: a ".." part (kept where it leads elsewhere than the
  // lexical parent) may lead out of it.
  auto take = [&](size_t at) {
    const std::string rest = whole.substr(at);
    if (rest.empty() || rest == ".." || rest.compare(0, 3, "../") == 0 || rest.find("/../") != std::string::npos ||
        (rest.size() >= 3 && rest.compare(rest.size() - 3, 3, "/..") == 0))
      return false;
    if (inFolder) *inFolder = (within == "/" ? within : within + "/") + rest;
    return true;
  };
  // Spelled alike.
  const size_t prefix = within == "/" ? 1 : within.size() + 1;
  if (whole.size() > prefix && whole.compare(0, within.size(), within) == 0 && whole[prefix - 1] == '/' &&
      take(prefix))
    return true;
  // Else the folder itself on the way up, however it is named there,
  // nearest first.
  struct stat target;
  if (stat(within.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return false;
  for (size_t end = whole.rfind('/'); end != std::string::npos && end > 0; end = whole.rfind('/', end - 1)) {
    struct stat up;
    if (stat(whole.substr(0, end).c_str(), &up) == 0 && up.st_dev == target.st_dev && up.st_ino == target.st_ino &&
        take(end + 1))
      return true;
  }
  return false;
}

bool ShowLoadFileDialog(std::string& path, const char* title, const char* extension, const char* folder) {
  return CocoaShowLoadFileDialog(path, StripDot(extension), folder);
}

bool ShowSaveFileDialog(std::string& path, const char* folder, const char* title, const char* extension,
                        const char* name) {
  return CocoaShowSaveFileDialog(path, folder, StripDot(extension), name);
}

}  // namespace FileUtils
