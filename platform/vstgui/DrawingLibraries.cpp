// Which drawing libraries came into the process with this binary, and
// emptying their caches as the binary leaves (see DrawingLibraries.h).

#include "platform/vstgui/DrawingLibraries.h"

#include <cairo.h>
#include <elf.h>
#include <fontconfig/fontconfig.h>
#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORLAVINE_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORLAVINE_LEAK_CHECKED 1
#endif

namespace {

std::atomic<bool> g_textDrawn{false};
std::atomic<long> g_liveEditors{0};

// A loaded object as the dynamic loader lists it.
struct LOADED_OBJECT {
  uintptr_t base = 0;
  std::string soname;                // its DT_SONAME, else its file's name
  std::vector<std::string> needed;  // its DT_NEEDED entries
  bool nodelete = false;            // never unloaded
  bool holdsThisBinary = false;     // its segments hold the code below
};

// A marker in this binary's code: the object whose segments hold it is
// this binary.
void Marker() {}

bool Holds(const dl_phdr_info* info, uintptr_t address) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && address >= start && address - start < ph.p_memsz) return true;
  }
  return false;
}

int AddObject(dl_phdr_info* info, size_t, void* data) {
  auto* objects = static_cast<std::vector<LOADED_OBJECT>*>(data);
  LOADED_OBJECT object;
  object.base = info->dlpi_addr;
  object.holdsThisBinary = Holds(info, reinterpret_cast<uintptr_t>(&Marker));
  const ElfW(Dyn)* dynamic = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
  if (dynamic) {
    uintptr_t strings = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
      if (d->d_tag == DT_STRTAB) strings = d->d_un.d_ptr;
      if (d->d_tag == DT_FLAGS_1 && (d->d_un.d_val & DF_1_NODELETE)) object.nodelete = true;
    }
    // The loader relocates the address in a writable dynamic section; a
    // read-only one (the vDSO's) still holds the offset.
    if (strings && strings < info->dlpi_addr) strings += info->dlpi_addr;
    if (strings) {
      const char* table = reinterpret_cast<const char*>(strings);
      for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_NEEDED) object.needed.push_back(table + d->d_un.d_val);
        if (d->d_tag == DT_SONAME) object.soname = table + d->d_un.d_val;
      }
    }
  }
  if (object.soname.empty() && info->dlpi_name) {
    const char* slash = std::strrchr(info->dlpi_name, '/');
    object.soname = slash ? slash + 1 : info->dlpi_name;
  }
  objects->push_back(std::move(object));
  return 0;
}

// Every object in the process, in the loader's order (the program first,
// then objects in the order they were loaded).
std::vector<LOADED_OBJECT> LoadedObjects() {
  std::vector<LOADED_OBJECT> objects;
  dl_iterate_phdr(AddObject, &objects);
  return objects;
}

size_t ThisBinaryIndex(const std::vector<LOADED_OBJECT>& objects) {
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].holdsThisBinary) return i;
  return objects.size();
}

bool IsLibrary(const std::string& soname, const char* prefix) { return soname.rfind(prefix, 0) == 0; }
const char* const CAIRO = "libcairo.so.";
const char* const FONTCONFIG = "libfontconfig.so.";

// Made first among this binary's static objects and so destroyed last:
// when the binary is unloaded, after everything else of it is gone and
// before the libraries it brought are.
class CDrawingLibraryCaches {
 public:
  CDrawingLibraryCaches() {
    // The loader appends the objects of one dlopen to its list, the opened
    // binary first and its new dependencies after it, and runs the
    // binary's constructors before the call returns: what follows this
    // binary in the list now came into the process with it.
    const std::vector<LOADED_OBJECT> objects = LoadedObjects();
    const size_t self = ThisBinaryIndex(objects);
    m_isProgram = self == 0;
    for (size_t i = self; i < objects.size(); ++i) m_broughtIn.push_back(objects[i].base);
  }
  ~CDrawingLibraryCaches() {
    if (m_isProgram) {
#ifdef MORLAVINE_LEAK_CHECKED
      // Whoever drew (this program, or a plug-in it loaded that shared its
      // libraries): fontconfig keeps blocks the leak checker cannot trace
      // until it is finalised.
      if (g_liveEditors.load() == 0) {
        cairo_debug_reset_static_data();
        FcFini();
      }
#endif
      return;
    }
    if (g_liveEditors.load() != 0) return;
    bool cairoLeaves = false, fontconfigLeaves = false;
    _LeavingLibraries(cairoLeaves, fontconfigLeaves);
    // cairo first: its fonts hold fontconfig patterns.
    if (cairoLeaves) cairo_debug_reset_static_data();
    if (fontconfigLeaves && g_textDrawn.load()) FcFini();
  }
  CDrawingLibraryCaches(const CDrawingLibraryCaches&) = delete;
  CDrawingLibraryCaches& operator=(const CDrawingLibraryCaches&) = delete;

 private:
  // Whether cairo and fontconfig leave the process with this binary.
  void _LeavingLibraries(bool& cairo, bool& fontconfig) const {
    std::vector<LOADED_OBJECT> objects = LoadedObjects();
    // Objects that leave: at most those that came in with this binary, not
    // marked to stay; any other object that stays keeps what it depends on.
    std::vector<bool> leaves(objects.size(), false);
    for (size_t i = 0; i < objects.size(); ++i)
      for (uintptr_t base : m_broughtIn)
        if (objects[i].base == base && !objects[i].nodelete) leaves[i] = true;
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t i = 0; i < objects.size(); ++i) {
        if (leaves[i]) continue;
        for (const std::string& name : objects[i].needed)
          for (size_t j = 0; j < objects.size(); ++j)
            if (leaves[j] && objects[j].soname == name) {
              leaves[j] = false;
              changed = true;
            }
      }
    }
    cairo = fontconfig = false;
    for (size_t i = 0; i < objects.size(); ++i) {
      if (!leaves[i]) continue;
      if (IsLibrary(objects[i].soname, CAIRO)) cairo = true;
      if (IsLibrary(objects[i].soname, FONTCONFIG)) fontconfig = true;
    }
  }

  bool m_isProgram = false;
  // Load addresses of this binary and of the objects loaded with it.
  std::vector<uintptr_t> m_broughtIn;
};

CDrawingLibraryCaches g_caches __attribute__((init_priority(101)));

}  // namespace

void CDrawingLibraries::NoteTextDrawn() { g_textDrawn.store(true, std::memory_order_relaxed); }
void CDrawingLibraries::NoteEditorMade() { g_liveEditors.fetch_add(1); }
void CDrawingLibraries::NoteEditorGone() { g_liveEditors.fetch_sub(1); }
