#include "tools/render/InstrumentBundle.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/au/AUSynthProperties.h"

namespace InstrumentBundle {

namespace {

const char* const BUNDLE_FOLDER = "Morlavine.component";
const char* const BUNDLE_BINARY = "Morlavine.so";
const char* const ENTRY = "CAUSynthEntry";

#if defined(__x86_64__)
const int OWN_MACHINE = EM_X86_64;
#elif defined(__aarch64__)
const int OWN_MACHINE = EM_AARCH64;
#elif defined(__i386__)
const int OWN_MACHINE = EM_386;
#elif defined(__arm__)
const int OWN_MACHINE = EM_ARM;
#else
const int OWN_MACHINE = -1;  // not checked
#endif
const unsigned char OWN_CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// A processor as people name it, from an ELF machine number and class.
std::string MachineName(int machine, unsigned char elfClass) {
  const char* bits = elfClass == ELFCLASS64 ? "64-bit " : elfClass == ELFCLASS32 ? "32-bit " : "";
  switch (machine) {
    case EM_X86_64: return "x86-64";
    case EM_386: return "32-bit x86";
    case EM_AARCH64: return "64-bit ARM";
    case EM_ARM: return "32-bit ARM";
    case EM_RISCV: return std::string(bits) + "RISC-V";
    case EM_PPC64: return "64-bit PowerPC";
    case EM_PPC: return "32-bit PowerPC";
    case EM_S390: return "IBM Z";
    case EM_MIPS: return std::string(bits) + "MIPS";
  }
  return std::string(bits) + "machine " + std::to_string(machine);
}

// Whether the file is a whole shared object of this machine's kind: its
// header sound, built for this processor, and every segment the loader maps
// within the file. The loader itself maps a cut-off file without complaint
// and the program dies on the first touch of the missing part, and says of a
// library for another processor only that it cannot be found; this refuses
// both beforehand and says why.
bool WholeSharedObject(const std::string& binary, off_t size, std::string& why) {
  FILE* f = std::fopen(binary.c_str(), "rb");
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  ElfW(Ehdr) header;
  bool ok = std::fread(&header, sizeof(header), 1, f) == 1 && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0;
  if (!ok) why = "not a shared object";
  if (ok && OWN_MACHINE >= 0) {
    // The class and byte order come first in the header: a header of the
    // other class is read here with the wrong layout, so the machine number
    // (at the same place in both) is named from the bytes themselves.
    const unsigned char elfClass = header.e_ident[EI_CLASS];
    const bool ownOrder = header.e_ident[EI_DATA] == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB);
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&header);
    const int machine = header.e_ident[EI_DATA] == ELFDATA2MSB ? (raw[18] << 8) | raw[19] : raw[18] | (raw[19] << 8);
    if (machine != OWN_MACHINE || elfClass != OWN_CLASS || !ownOrder) {
      ok = false;
      why = "built for " + MachineName(machine, elfClass) + " processors, not for this " +
            MachineName(OWN_MACHINE, OWN_CLASS) + " system";
    }
  }
  if (ok && (header.e_type != ET_DYN || header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0)) {
    ok = false;
    why = "not a shared object of this system";
  }
  std::vector<ElfW(Phdr)> segments(ok ? header.e_phnum : 0);
  if (ok && (std::fseek(f, static_cast<long>(header.e_phoff), SEEK_SET) != 0 ||
             std::fread(segments.data(), sizeof(ElfW(Phdr)), segments.size(), f) != segments.size())) {
    ok = false;
    why = "the file is cut short";
  }
  for (const ElfW(Phdr)& s : segments) {
    if (!ok) break;
    if (s.p_offset > static_cast<uint64_t>(size) || s.p_filesz > static_cast<uint64_t>(size) - s.p_offset) {
      ok = false;
      why = "the file is cut short";
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace

std::string DefaultPath() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return std::string();
  self[n] = 0;
  std::string dir(self);
  const size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  dir.resize(slash);
  return dir + "/../" + BUNDLE_FOLDER;
}

AudioComponent Load(const std::string& given, std::string& error) {
  const std::string path = given.empty() ? DefaultPath() : given;
  if (path.empty()) {
    error = "cannot find the instrument bundle (give --bundle PATH)";
    return nullptr;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = path + ": no instrument bundle there (" + std::strerror(errno) + ")";
    return nullptr;
  }
  std::string binary = path;
  if (S_ISDIR(st.st_mode)) {
    binary = path + "/" + BUNDLE_BINARY;
    if (::stat(binary.c_str(), &st) != 0) {
      error = path + ": not an instrument bundle (it holds no " + BUNDLE_BINARY + ")";
      return nullptr;
    }
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": not an instrument bundle";
    return nullptr;
  }
  std::string why;
  if (!WholeSharedObject(binary, st.st_size, why)) {
    error = path + ": the bundle cannot be loaded (" + why + ")";
    return nullptr;
  }
  // RTLD_LOCAL: nothing of the bundle is seen by the program or by other
  // bundles; RTLD_NOW: a bundle with missing pieces fails here, not later.
  ::dlerror();
  void* handle = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = path + ": the bundle cannot be loaded (" + (why ? why : "unknown error") + ")";
    return nullptr;
  }
  void* entry = ::dlsym(handle, ENTRY);
  if (!entry) {
    ::dlclose(handle);
    error = path + ": the bundle exports no " + ENTRY;
    return nullptr;
  }
  AudioComponentDescription desc;
  std::memset(&desc, 0, sizeof(desc));
  desc.componentType = AUSYNTH_COMPONENT_TYPE;
  desc.componentSubType = AUSYNTH_COMPONENT_SUBTYPE;
  desc.componentManufacturer = AUSYNTH_COMPONENT_MANUFACTURER;
  AudioComponentEntryProc proc;
  std::memcpy(&proc, &entry, sizeof(proc));
  AudioComponent component =
      AudioComponentRegister(&desc, AUSYNTH_REGISTERED_NAME, AUSYNTH_COMPONENT_VERSION, proc);
  if (!component) error = path + ": the bundle's entry could not be registered";
  // The registration keeps the entry for the life of the process: the
  // bundle stays loaded.
  return component;
}

}  // namespace InstrumentBundle
