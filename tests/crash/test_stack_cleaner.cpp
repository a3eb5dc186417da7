// The frame-name cleaner: every frame of the scheme it knows, the frames it
// leaves out, and the type codes one by one.
#include "crash/core/StackCleaner.h"

#include <gtest/gtest.h>

using namespace tide;

TEST(StackCleaner, CleansFramesOfTheScheme) {
  struct Case {
    const char* frame;
    const char* line;
  };
  const Case cases[] = {
      {"winErr.winErr.SendReport%%o<winErr.winErr>", "Sub winErr.winErr.SendReport( winErr.winErr )"},
      {"App.Event_UnhandledException%b%o<App>o<RuntimeException>",
       "Function App.Event_UnhandledException( RuntimeException ) as boolean"},
      {"SystemModule.SendFeedback%b%sA1sA1sA1s&so<HTTPSocket>",
       "Function SystemModule.SendFeedback( string, string(), string(), string(), byref string, HTTPSocket ) as "
       "boolean"},
      {"StackCleaner.$CleanStack%A1s%o<RuntimeException>",
       "Function StackCleaner.CleanStack( extends RuntimeException ) as string()"},
      {"FileAssociationQV.=Version%%o<FileAssociationQV>i8", "Sub FileAssociationQV.Version( assigns int64 )"},
      {"Listbox.*AddRow%%o<Listbox>A1s", "Sub Listbox.AddRow( paramarray string() )"},
      {"Preferences.!Version.Get%i8%", "Function Preferences.!Version.Get() as int64"},
      {"SystemModule.SystemVersion%s%", "Function SystemModule.SystemVersion() as string"},
      // A result code that names no type: no result.
      {"Thing.Do%v%o<Thing>", "Sub Thing.Do()"},
      // Event handlers; the receiver check ignores letter case.
      {"winMain.#pbGo_Action%%o<WINMAIN>o<PushButton>", "Event winMain.pbGo_Action( PushButton )"},
      // Markers on an empty list are only removed; fields after the third are ignored.
      {"M.$=*Go%%%extra", "Sub M.Go()"},
      {"Tide.App.notify%o<?>%o<QObject*>o<QEvent*>", "Function Tide.App.notify( QObject*, QEvent* ) as ?"},
      // Skipped frames and names outside the scheme.
      {"_Main", ""},
      {"% main", ""},
      {"_NewAppInstance", ""},
      {StackCleaner::kRegisterAppFrame, ""},
      {StackCleaner::kEventLoopFrame, ""},
      {"Only.One%field", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StackCleaner::CleanMangledFunction(QString::fromLatin1(c.frame)), QString::fromLatin1(c.line)) << c.frame;
}

TEST(StackCleaner, ParsesTypeCodes) {
  struct Case {
    const char* codes;
    QStringList types;
  };
  const Case cases[] = {
      {"A2i4", {"int32(,)"}},
      {"&A1s", {"byref string()"}},
      {"bsc", {"boolean", "string", "color"}},
      {"i1i2i4i8u1u2u4u8", {"int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64"}},
      {"f4f8f2", {"single", "double"}},
      {"o<A.B>o<C>", {"A.B", "C"}},
      {"A3o<Pt>", {"Pt(,,)"}},
      {"epvxy", {}},
      {"ix", {"int0"}},
      // Array and by-reference marks whose element named nothing are passed over.
      {"sA1v&", {"string"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(StackCleaner::ParseParams(QString::fromLatin1(c.codes)), c.types) << c.codes;
}

TEST(StackCleaner, CleanStackKeepsOrderAndDropsEmptyLines) {
  const QStringList frames{"A.b%%", "_Main", "C.d%s%", "broken", "% main"};
  EXPECT_EQ(StackCleaner::CleanStack(frames), (QStringList{"Sub A.b()", "Function C.d() as string"}));
  EXPECT_TRUE(StackCleaner::CleanStack({}).isEmpty());
}
