#include "platform/core/ThrowTrace.h"

#include "platform/core/FrameNames.h"

#include <QFile>
#include <QFileInfo>

#include <elfutils/libdwfl.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <typeinfo>

#include <unistd.h>

namespace tide::throwtrace {
namespace {

using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

// The last throws, newest at `next - 1`. An exception object's address is its
// key: while anything (an exception_ptr) keeps the object alive its address
// cannot be reused, and a later throw at a freed address overwrites the entry.
// A few frames more than kept: the recorder's own (and a sanitizer's, which
// may stand in front of backtrace()) come first and are cut when read.
constexpr int kOwnFrames = 4;
struct Entry {
  const void* object = nullptr;
  int count = 0;
  std::array<void*, kMaxFrames + kOwnFrames> frames{};
};
constexpr size_t kEntries = 64;

struct Recorder {
  std::mutex mutex;
  std::array<Entry, kEntries> entries;
  size_t next = 0;
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

ThrowFunction realThrow() {
  // The next definition after ours: the C++ run time's, or a sanitizer's own
  // hook in front of it, which passes on to the run time in turn.
  static const ThrowFunction real = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return real;
}

void record(const void* object) {
  void* frames[kMaxFrames + kOwnFrames];
  const int n = backtrace(frames, kMaxFrames + kOwnFrames);
  Recorder& r = recorder();
  std::lock_guard lock(r.mutex);
  Entry& e = r.entries[r.next % kEntries];
  ++r.next;
  e.object = object;
  e.count = n;
  std::memcpy(e.frames.data(), frames, sizeof(void*) * static_cast<size_t>(n));
}

// The frames after the throw hook's own.
std::vector<void*> thrownFrom(const Entry& e) {
  const void* hook = reinterpret_cast<const void*>(&__cxxabiv1::__cxa_throw);
  int first = 0;
  for (int i = 0; i < std::min(e.count, kOwnFrames); ++i) {
    Dl_info info{};
    if (dladdr(static_cast<const char*>(e.frames[static_cast<size_t>(i)]) - 1, &info) && info.dli_saddr == hook) {
      first = i + 1;
      break;
    }
  }
  const int count = std::min(e.count - first, kMaxFrames);
  return {e.frames.begin() + first, e.frames.begin() + first + count};
}

const void* objectOf(const std::exception_ptr& e) {
#if defined(__GLIBCXX__)
  // libstdc++'s exception_ptr is the address of the thrown object, the same
  // one the throw hook sees.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  const void* object = nullptr;
  std::memcpy(&object, static_cast<const void*>(&e), sizeof object);
  return object;
#else
  (void)e;
  return nullptr;
#endif
}

QString demangle(const char* name) {
  int status = -1;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && text ? QString::fromUtf8(text.get()) : QString::fromUtf8(name);
}

}  // namespace

void install() {
  (void)realThrow();
  recorder();
  // backtrace() loads its unwinder on first use; do it now, not inside a throw.
  void* frame[1];
  (void)backtrace(frame, 1);
}

std::vector<void*> framesOf(const std::exception_ptr& e) {
  const void* object = objectOf(e);
  if (!object) return {};
  Recorder& r = recorder();
  std::lock_guard lock(r.mutex);
  for (size_t i = 0; i < kEntries && i < r.next; ++i) {
    const Entry& entry = r.entries[(r.next - 1 - i) % kEntries];
    if (entry.object == object) return thrownFrom(entry);
  }
  return {};
}

std::vector<FrameSymbol> symbolsOf(const std::vector<void*>& frames) {
  std::vector<FrameSymbol> symbols(frames.size());
  // The files mapped into this process, read from /proc the way a debugger
  // does. Only the files' own symbol tables count: no separate debug files
  // are looked for (nor fetched from anywhere).
  static const Dwfl_Callbacks callbacks = {
      .find_elf = dwfl_linux_proc_find_elf,
      .find_debuginfo = [](Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                           char**) { return -1; },
      .section_address = nullptr,
      .debuginfo_path = nullptr,
  };
  std::unique_ptr<Dwfl, void (*)(Dwfl*)> dwfl(dwfl_begin(&callbacks), dwfl_end);
  const bool mapped =
      dwfl && dwfl_linux_proc_report(dwfl.get(), getpid()) == 0 && dwfl_report_end(dwfl.get(), nullptr, nullptr) == 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    // A return address may lie just past the end of a function that ends in a
    // call which never returns (a throw): look up the call instruction instead.
    const auto call = reinterpret_cast<uintptr_t>(frames[i]) - 1;
    FrameSymbol& s = symbols[i];
    s.offset = call;
    Dwfl_Module* module = mapped ? dwfl_addrmodule(dwfl.get(), call) : nullptr;
    if (module) {
      Dwarf_Addr start = 0;
      const char* file = dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (file) s.module = QFileInfo(QFile::decodeName(file)).fileName();
      s.offset = call - start;
      GElf_Off offset = 0;
      GElf_Sym sym{};
      if (const char* name = dwfl_module_addrinfo(module, call, &offset, &sym, nullptr, nullptr, nullptr))
        s.symbol = QString::fromUtf8(name);
    }
    if (s.module.isEmpty() || s.symbol.isEmpty()) {
      // Without the process's map: what the dynamic linker knows.
      Dl_info info{};
      if (dladdr(reinterpret_cast<const void*>(call), &info)) {
        if (s.module.isEmpty() && info.dli_fname) {
          s.module = QFileInfo(QFile::decodeName(info.dli_fname)).fileName();
          s.offset = call - reinterpret_cast<uintptr_t>(info.dli_fbase);
        }
        if (!mapped && info.dli_sname) s.symbol = QString::fromUtf8(info.dli_sname);
      }
    }
  }
  return symbols;
}

QStringList frameNamesOf(const std::vector<void*>& frames) {
  QStringList names;
  for (const FrameSymbol& s : symbolsOf(frames)) names.append(FrameNames::fromFrame(s.symbol, s.module, s.offset));
  return names;
}

QString typeNameOf(const std::exception_ptr& e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? demangle(type->name()) : QString();
  }
}

}  // namespace tide::throwtrace

// The C++ run time calls this for every `throw` in the program and in the
// libraries it loads (the program is linked with its symbols exported, so its
// definition comes first). It records the stack and hands on to the next one.
namespace __cxxabiv1 {
void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  tide::throwtrace::record(object);
  if (const auto real = tide::throwtrace::realThrow()) real(object, type, destroy);
  std::abort();  // the real throw never returns
}
}  // namespace __cxxabiv1
