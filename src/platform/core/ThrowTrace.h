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
// The symbol of each address (as the dynamic linker names it, usually
// mangled); empty text for an address without one.
QStringList symbolsOf(const std::vector<void*>& frames);
// The class name of the exception object, as C++ spells it ("std::runtime_error").
QString typeNameOf(const std::exception_ptr& e);

}  // namespace tide::throwtrace
