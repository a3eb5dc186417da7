// Symbols of C++ call-stack frames become the frame names the crash report's
// cleaner reads, and the cleaner then makes readable lines of them.
#include "crash/core/StackCleaner.h"
#include "platform/core/FrameNames.h"

#include <gtest/gtest.h>

using namespace tide;

// Each frame name is the dotted qualified name, a '%', the result, another '%', then the
// parameters. A result the symbol does not record is "o<?>", and constructors and destructors
// leave it empty. For example, "_ZN4tide5twiceIiEET_S1_" becomes "tide.twice%i4%i4" because a
// template's symbol carries its result.
TEST(FrameNames, MapsSymbolsToFrameNames) {
  // The symbol is the raw name handed to fromSymbol, and the frame is the exact string expected
  // back.
  struct Case {
    const char* symbol;
    const char* frame;
  };
  // Operators are renamed to words and anonymous namespaces and lambdas become named parts. A
  // ".cold" suffix is dropped. Names that are not mangled, or fail to demangle, get an empty
  // parameter list, and '$' is rewritten. An empty symbol yields an empty name, and two entry
  // frames map to the cleaner's own marker constants.
  const Case cases[] = {
      {"_ZN4tide3App6notifyEP7QObjectP6QEvent", "tide.App.notify%o<?>%o<QObject*>o<QEvent*>"},
      {"_ZN4tide3AppC1ERiPPc", "tide.App.App%%&i4o<char**>"},
      {"_ZN4tide3AppD1Ev", "tide.App.~App%%"},
      {"_ZN4tide3AppaSERKS0_", "tide.App.operator_eq%o<?>%o<tide.App>"},
      {"_ZNK4tide3AppeqERKS0_", "tide.App.operator_eq_eq%o<?>%o<tide.App>"},
      {"_ZN4tide3AppltERKS0_", "tide.App.operator_lt%o<?>%o<tide.App>"},
      {"_ZN4tide3AppclEi", "tide.App.operator_call%o<?>%i4"},
      {"_ZN4tide3AppntEv", "tide.App.operator_not%o<?>%"},
      {"_ZN4tide3AppnwEm", "tide.App.operator_new%o<?>%u8"},
      {"_ZNK4tide3AppcvbEv", "tide.App.operator_bool%o<?>%"},
      {"_ZlsR6QDebugRK7QString", "operator_lt_lt%o<?>%&o<QDebug>s"},
      {"_ZN4tide4lotsEbcahstijlmxyfd", "tide.lots%o<?>%bi1i1u1i2u2i4u4i8u8i8u8f4f8"},
      {"_ZN4tide4strsEPKcNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKS7_St6vectorIiSaIiEERSA_I7QStringSaISD_"
       "EEePi",
       "tide.strs%o<?>%sssA1i4&A1so<long double>o<int*>"},
      // A function template's symbol records its result.
      {"_ZN4tide5twiceI7QStringEET_S2_", "tide.twice%s%s"},
      {"_ZN4tide5twiceIiEET_S1_", "tide.twice%i4%i4"},
      {"_ZN4tide12SystemModule12SendFeedbackERK7QStringRK5QListIS1_ES7_S7_RS1_Pv",
       "tide.SystemModule.SendFeedback%o<?>%sA1sA1sA1s&so<void*>"},
      {"_ZN4tide12_GLOBAL__N_16hiddenEi", "tide.anonymous.hidden%o<?>%i4"},
      {"_ZZN4tide10withLambdaEvENKUliE_clEi", "tide.withLambda.lambda.operator_call%o<?>%i4"},
      {"_ZN4tide13RunController4tickEv.cold", "tide.RunController.tick%o<?>%"},
      {"_ZN5QListI7QStringE6appendERKS0_", "QList.append%o<?>%s"},
      {"_ZN4tide14runApplicationEiPPc", StackCleaner::kRegisterAppFrame},
      {"_ZN16QCoreApplication4execEv", StackCleaner::kEventLoopFrame},
      {"main", "% main"},
      {"__libc_start_main", "__libc_start_main%o<?>%"},
      {"_Zgarbage", "_Zgarbage%o<?>%"},
      {"weird$name", "weird_dollarname%o<?>%"},
      {"", ""},
  };
  // Streaming the symbol names the failing case in the test output.
  for (const Case& c : cases)
    EXPECT_EQ(FrameNames::fromSymbol(QString::fromLatin1(c.symbol)), QString::fromLatin1(c.frame)) << c.symbol;
}

// A frame without a symbol is named by its file and the offset in it.
TEST(FrameNames, FramesWithoutASymbolAreNamedByWhereTheyLie) {
  // The module and offset say where an unsymbolled frame lies. The line is what the cleaner makes
  // of fromFrame's result.
  struct Case {
    const char* symbol;
    const char* module;
    quint64 offset;
    const char* line;
  };
  // With no symbol the line shows module+offset in hex, or only the address when the module is
  // empty too. A symbol, when present, wins over the module, so the destructor reads as a Sub.
  const Case cases[] = {
      {"", "libglib-2.0.so.0", 0x5a3c1, "Function libglib-2.0.so.0+0x5a3c1() as ?"},
      {"", "Tidemarker", 0x10, "Function Tidemarker+0x10() as ?"},
      {"", "", 0x7f00dead0000, "Function 0x7f00dead0000() as ?"},
      {"_ZN4tide3AppD1Ev", "Tidemarker", 0x10, "Sub tide.App.~App()"},
  };
  // The whole path from frame to report line is checked here, with fromFrame feeding the cleaner
  // directly.
  for (const Case& c : cases)
    EXPECT_EQ(StackCleaner::CleanMangledFunction(
                  FrameNames::fromFrame(QString::fromLatin1(c.symbol), QString::fromLatin1(c.module), c.offset)),
              QString::fromLatin1(c.line))
        << c.module;
}

// What the report finally shows for mapped frames.
TEST(FrameNames, MappedFramesReadWellAfterCleaning) {
  struct Case {
    const char* symbol;
    const char* line;
  };
  // Reference parameters show as "byref", QList of QString as "string()", and an unknown result as
  // "as ?". The two marker frames and main clean to an empty line, so they drop out of the report.
  const Case cases[] = {
      {"_ZN4tide3App6notifyEP7QObjectP6QEvent", "Function tide.App.notify( QObject*, QEvent* ) as ?"},
      {"_ZN4tide3AppC1ERiPPc", "Sub tide.App.App( byref int32, char** )"},
      {"_ZN4tide12SystemModule12SendFeedbackERK7QStringRK5QListIS1_ES7_S7_RS1_Pv",
       "Function tide.SystemModule.SendFeedback( string, string(), string(), string(), byref string, void* ) as ?"},
      {"_ZN4tide5twiceIiEET_S1_", "Function tide.twice( int32 ) as int32"},
      {"_ZN4tide3AppaSERKS0_", "Function tide.App.operator_eq( tide.App ) as ?"},
      {"_ZN4tide14runApplicationEiPPc", ""},
      {"_ZN16QCoreApplication4execEv", ""},
      {"main", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StackCleaner::CleanMangledFunction(FrameNames::fromSymbol(QString::fromLatin1(c.symbol))),
              QString::fromLatin1(c.line))
        << c.symbol;
}
