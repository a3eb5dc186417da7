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

// A stack as a failure in a menu handler of the program gives it (Help >
// Visit Website, whose opening of the page threw), innermost first: the
// handler's frames stay, down to the delivery of the event; the event loop's
// frames, the start-up's, and the frames without a name among them go.
TEST(StackCleaner, CleanStackLeavesOutTheStartupAndTheEventLoopOfARealStack) {
  const QStringList frames{
      "QDesktopServices.openUrl%o<?>%o<QUrl>",
      "tide.App.HelpVisitWebsite_Action%o<?>%",
      "tide.MenuBarModel.dispatch%o<?>%s",
      "libQt6Core.so.6.4.2+0x16cb35%o<?>%",
      "QAction.triggered%o<?>%b",
      "QAction.activate%o<?>%o<QAction.ActionEvent>",
      "QObject.event%o<?>%o<QEvent*>",
      "QApplicationPrivate.notify_helper%o<?>%o<QObject*>o<QEvent*>",
      "tide.App.notify%o<?>%o<QObject*>o<QEvent*>",
      "QCoreApplication.notifyInternal2%o<?>%o<QObject*>o<QEvent*>",
      "QCoreApplicationPrivate.sendPostedEvents%o<?>%o<QObject*>i4o<QThreadData*>",
      "libQt6Core.so.6.4.2+0x30a352%o<?>%",
      "g_main_context_dispatch%o<?>%",
      "libglib-2.0.so.0.7400.6+0x549a7%o<?>%",
      "g_main_context_iteration%o<?>%",
      "QEventDispatcherGlib.processEvents%o<?>%o<QFlags>",
      "QEventLoop.exec%o<?>%o<QFlags>",
      "tide.App.Run%o<?>%",
      "libc.so.6+0x27249%o<?>%",
      "__libc_start_main%o<?>%",
      "_start%o<?>%",
  };
  const QStringList expected{
      "Function QDesktopServices.openUrl( QUrl ) as ?",
      "Function tide.App.HelpVisitWebsite_Action() as ?",
      "Function tide.MenuBarModel.dispatch( string ) as ?",
      "Function libQt6Core.so.6.4.2+0x16cb35() as ?",
      "Function QAction.triggered( boolean ) as ?",
      "Function QAction.activate( QAction.ActionEvent ) as ?",
      "Function QObject.event( QEvent* ) as ?",
      "Function QApplicationPrivate.notify_helper( QObject*, QEvent* ) as ?",
      "Function tide.App.notify( QObject*, QEvent* ) as ?",
      "Function QCoreApplication.notifyInternal2( QObject*, QEvent* ) as ?",
  };
  EXPECT_EQ(StackCleaner::CleanStack(frames), expected);
  // A failure thrown by the event loop itself still names where it was thrown.
  EXPECT_EQ(StackCleaner::CleanStack(frames.mid(16)), QStringList{"Function QEventLoop.exec( QFlags ) as ?"});
  EXPECT_EQ(StackCleaner::CleanStack({"_Main", "% main"}), QStringList{});
}

TEST(StackCleaner, KnowsTheStartupAndEventLoopFrames) {
  struct Case {
    const char* frame;
    bool startupOrEventLoop;
  };
  const Case cases[] = {
      {StackCleaner::kRegisterAppFrame, true},
      {StackCleaner::kEventLoopFrame, true},
      {"_Main", true},
      {"% main", true},
      {"_start%o<?>%", true},
      {"tide.App.Run%o<?>%", true},
      {"QWindowSystemInterface.sendWindowSystemEvents%o<?>%o<QFlags>", true},
      {"g_main_context_iterate%o<?>%", true},
      {"QDialog.exec%o<?>%", false},
      {"tide.App.notify%o<?>%o<QObject*>o<QEvent*>", false},
      {"tide.App.RunSomething%o<?>%", false},
      {"g_main%o<?>%", false},
      {"libglib-2.0.so.0+0x549a7%o<?>%", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StackCleaner::IsStartupOrEventLoopFrame(QString::fromLatin1(c.frame)), c.startupOrEventLoop) << c.frame;
}
