#pragma once
// Turns the symbol of a C++ call-stack frame into the compact frame name the
// crash report's cleaner reads: "Qualified.Name%result%parameters".
//
// - The qualified name joins scopes with "." ("tide::App::notify" gives
//   "tide.App.notify"); template arguments and the parameter lists of
//   enclosing functions are left out; an operator is spelled with words
//   ("operator==" gives "operator_eq_eq"), so no character of the name is read
//   as one of the cleaner's markers.
// - C++ symbols record a result type only for function templates. Elsewhere
//   the result is "o<?>"; constructors, destructors and void results have none.
// - Parameters use the cleaner's type codes: bool "b", QString and std::string
//   "s", integers "i1".."i8" / "u1".."u8", float "f4", double "f8", a list or
//   vector "A1" and its element, a non-const reference "&" and its type, any
//   other type (pointers included) "o<Name>" with "::" as "." and without
//   template arguments. A symbol gives no receiver parameter: C++ symbols do
//   not say whether a function has one.
// - A C symbol (not mangled) has no types: "name%o<?>%"; the program's entry
//   point `main` gives "% main".
// - A frame that no symbol names is named by where it lies: its file and the
//   offset in it, "libglib-2.0.so.0+0x5a3c1%o<?>%", or its bare address when
//   even the file is unknown.
#include <QString>

namespace tide::FrameNames {

// The frame name of a symbol as the dynamic linker gives it (mangled or
// plain); empty text for an empty symbol.
QString fromSymbol(const QString& symbol);
// The frame name of a frame: its symbol's, else one made of its file and
// the offset in it (the bare address when `module` is empty).
QString fromFrame(const QString& symbol, const QString& module, quint64 offset);
// The frame name of an already demangled C++ function signature.
QString fromSignature(const QString& signature);

}  // namespace tide::FrameNames
