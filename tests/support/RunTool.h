#pragma once
// Runs a system tool from a test and waits for it. Uses plain fork + exec:
// QProcess starts children with vfork semantics (the child borrows our
// memory until exec), which ThreadSanitizer cannot follow and which has been
// seen to make it forget the mutexes of the process.
#include <QString>
#include <QStringList>

namespace tide::test {

// True when the tool ran and exited with 0; output receives what it printed
// (stdout and stderr), or why it could not be started.
bool runTool(const QString& program, const QStringList& args, QString* output, int timeoutSeconds = 60);

}  // namespace tide::test
