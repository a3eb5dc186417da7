#pragma once
// The call stack of every C++ exception, recorded where it is thrown, so a
// failure caught far away (another thread, the event loop) can still say
// where it came from. Recording hooks the C++ run time's throw entry point.
#include <QStringList>

#include <exception>
#include <vector>

namespace tide::throwtrace {

// At most this many frames are kept per throw.
inline constexpr int kMaxFrames = 128;

// Makes sure the recorder is linked into the program and ready; call once at
// start-up, before any thread throws.
void install();
// The return addresses recorded when the exception was thrown, innermost
// first; empty when it was not recorded (thrown before install(), or pushed
// out by many later throws).
std::vector<void*> framesOf(const std::exception_ptr& e);
// Where a recorded return address lies: the symbol of the function that holds
// it (usually mangled; empty when no symbol table names it) and the file it
// was loaded from with the address's offset in it.
struct FrameSymbol {
  QString symbol;
  QString module;  // the file's name without its folder; empty when unknown
  quint64 offset = 0;
};
// The symbol of each address. Every symbol table of a loaded file is read,
// not only the dynamic linker's: functions of the program that are not
// exported (anonymous namespaces, lambdas, the cold parts that the optimiser
// splits off a function) are named too.
std::vector<FrameSymbol> symbolsOf(const std::vector<void*>& frames);
// The frame name (FrameNames) of each address, in order.
QStringList frameNamesOf(const std::vector<void*>& frames);
// The class name of the exception object, as C++ spells it ("std::runtime_error").
QString typeNameOf(const std::exception_ptr& e);

}  // namespace tide::throwtrace
