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

}  // namespace tide::test
