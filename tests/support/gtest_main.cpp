// Test entry point: every test binary runs inside the program's application
// object (offscreen platform), so widget tests and core tests share one main
// and App() is there for whatever reads the preference properties.
#include "platform/core/Registry.h"
#include "support/TempDir.h"
#include "support/TestApp.h"

#include <QDir>
#include <gtest/gtest.h>

#include <utility>

namespace {
constexpr char kParentHome[] = "TIDE_TEST_HOME";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // ctest lists the tests under a time limit, on a machine that may be busy:
  // the list answers before the home, the start-up and the application object
  // are made, which is most of a start's cost.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // No test may touch the real user's preferences, registrations or documents.
  // A test binary started again by a test (a death test, a child that dies of
  // a signal) may end without removing its home: it makes it inside its
  // parent's, which goes when the parent ends.
  const QString parentHome = qEnvironmentVariable(kParentHome);
  tide::test::TempDir home(parentHome.isEmpty() ? QString() : parentHome + "/child-XXXXXX");
  qputenv(kParentHome, QFile::encodeName(home.path()));
  // Made here: the start-up takes no XDG folder that is not an existing one of the running user.
  for (const auto& [name, folder] : {std::pair{"XDG_CONFIG_HOME", "/config"}, std::pair{"XDG_DATA_HOME", "/data"}}) {
    QDir().mkdir(home.path() + folder);
    qputenv(name, QFile::encodeName(home.path() + folder));
  }
  // Without a runtime folder Qt makes one of its own in the temporary folder
  // and leaves it there.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QString runtime = home.path() + "/runtime";
    QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  }
  tide::EarlyStartup();
  tide::test::TestApp app(argc, argv);
  // The user's classes file is looked up once, at its first use: here it is
  // in this home, not in a folder a test points the configuration at and
  // removes, where each later registration would make it again.
  tide::registry::systemRegistry();
  return RUN_ALL_TESTS();
}
