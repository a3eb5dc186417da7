#pragma once
// Runs a test of this same binary in a child process inside a wrapper, such
// as a private D-Bus session. The child test finds its inputs in environment
// variables and is skipped when run on its own.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <span>

namespace tide::test {

struct ChildResult {
  int exitCode = -1;
  QString output;  // stdout and stderr together
};

// Runs `wrapper... <this binary> --gtest_filter=<test>` with extra environment variables.
inline ChildResult runChildTest(const QString& test, const QStringList& wrapper, const QProcessEnvironment& extra) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
  QStringList args = wrapper;
  args << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + test;
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  const QString program = args.takeFirst();
  p.start(program, args);
  ChildResult r;
  if (!p.waitForStarted(-1)) {
    r.output = p.errorString();
    return r;
  }
  p.waitForFinished(-1);
  r.output = QString::fromLocal8Bit(p.readAll());
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

// Runs a child test on Qt's offscreen platform with one screen of the given
// size in logical pixels (what is left free of it, where a panel takes a part)
// and device pixel ratio. The screen's description is written into `folder`.
inline ChildResult runChildTestOnScreen(const QString& test, int width, int height, double dpr, const QString& folder,
                                        QProcessEnvironment extra) {
  const QString config = folder + QStringLiteral("/screen.json");
  QFile file(config);
  ChildResult r;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    r.output = QStringLiteral("cannot write ") + config;
    return r;
  }
  file.write(QStringLiteral(R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": %1, "height": %2, "dpr": %3}]})")
                 .arg(width)
                 .arg(height)
                 .arg(dpr)
                 .toUtf8());
  file.close();
  extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
  return runChildTest(test, {}, extra);
}

// A screen a child test runs on: what it stands for, its free area in logical
// pixels and device pixel ratio, and the kind the child is told it is.
struct ChildScreen {
  const char* what;
  int width, height;
  double dpr;
  const char* kind;
};

// Runs the child test `test` once on each screen, with the screen's kind in
// the environment variable `kindVariable`, and expects it to pass each time.
inline void expectChildTestPassesOnScreens(const char* test, const char* kindVariable,
                                           std::span<const ChildScreen> screens, const QString& folder) {
  for (const ChildScreen& s : screens) {
    SCOPED_TRACE(s.what);
    QProcessEnvironment env;
    env.insert(kindVariable, s.kind);
    const ChildResult r = runChildTestOnScreen(test, s.width, s.height, s.dpr, folder, env);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("[  PASSED  ] 1 test")) << r.output.toStdString();
  }
}

}  // namespace tide::test
