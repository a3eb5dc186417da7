#pragma once
// Runs a system tool from a test and waits for it. Uses plain fork + exec:
// QProcess starts children with vfork semantics (the child borrows our
// memory until exec), which ThreadSanitizer cannot follow and which has been
// seen to make it forget the mutexes of the process.
#include <QString>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

namespace tide::test {

// True when the tool ran and exited with 0; output receives what it printed
// (stdout and stderr), or why it could not be started.
bool runTool(const QString& program, const QStringList& args, QString* output, int timeoutSeconds = 60);

// The same with extra environment variables, telling how the tool ended.
struct ToolRun {
  bool exited = false;  // ended by itself (not by a signal, not timed out)
  int status = -1;      // its exit status when it exited
  QString output;       // stdout and stderr, or why it could not be started
  int signal = 0;       // the signal that ended it, if one did
};
using ToolEnvironment = QList<QPair<QByteArray, QByteArray>>;
ToolRun runToolWith(const QString& program, const QStringList& args, const ToolEnvironment& environment,
                    int timeoutSeconds = 60);

// Where a system tool is installed (the sbin folders too, which a user's PATH
// may lack); empty when it is not.
QString findSystemTool(const char* name);

// Whether a file system is mounted on exactly this folder.
bool isMountPoint(const QString& path);

}  // namespace tide::test
