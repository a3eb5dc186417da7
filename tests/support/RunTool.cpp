/*
 * Runs system tools for the test volumes and checks mounts: runToolWith forks the tool with stdout
 * and stderr on one pipe, collects output until it exits or times out and reports how it ended,
 * and runTool reduces that to success.
 */
#include "support/RunTool.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tide::test {

// True only for an exit with status 0; a kill, timeout or failed start is false, with output or
// reason still handed back.
bool runTool(const QString& program, const QStringList& args, QString* output, int timeoutSeconds) {
  const ToolRun run = runToolWith(program, args, {}, timeoutSeconds);
  if (output) *output = run.output;
  return run.exited && run.status == 0;
}

ToolRun runToolWith(const QString& program, const QStringList& args, const ToolEnvironment& environment,
                    int timeoutSeconds) {
  ToolRun run;
  std::vector<QByteArray> argBytes;
  argBytes.push_back(QFile::encodeName(program));
  for (const QString& a : args) argBytes.push_back(QFile::encodeName(a));
  std::vector<char*> argv;
  for (QByteArray& a : argBytes) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  // O_CLOEXEC keeps these ends out of other children; the dup2 copies in the child lack the flag,
  // so the tool keeps its output.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    run.output = QStringLiteral("no pipe");
    return run;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    run.output = program + QStringLiteral(" could not be started");
    return run;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    for (const auto& [name, value] : environment) setenv(name.constData(), value.constData(), 1);
    // execv does no PATH search, so program must be a path; 127 marks a failed exec.
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  // A daemon the tool leaves behind (ntfs-3g) may keep the pipe open: read
  // until the tool itself has exited, not until the pipe closes.
  QByteArray text;
  const time_t deadline = time(nullptr) + timeoutSeconds;
  int status = 0;
  bool exited = false;
  while (!exited) {
    pollfd p{fds[0], POLLIN, 0};
    // Polling in 100 ms steps lets the loop check for the exit and the deadline while the tool
    // prints nothing.
    if (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
      char buf[4096];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) text.append(buf, n);
    }
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid)
      exited = true;
    else if (r < 0 && errno != EINTR)
      break;
    else if (time(nullptr) > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      text.append(" (timed out)");
      break;
    }
  }
  // Whatever is still buffered right after the exit.
  const int flags = fcntl(fds[0], F_GETFL);
  fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, n);
  close(fds[0]);
  run.output = QString::fromLocal8Bit(text).trimmed();
  // After a timeout exited is false, so signal stays 0 despite the SIGKILL and status is -1.
  run.exited = exited && WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = exited && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

QString findSystemTool(const char* name) {
  return QStandardPaths::findExecutable(
      QString::fromLatin1(name),
      {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

bool isMountPoint(const QString& path) {
  QFile f(QStringLiteral("/proc/self/mountinfo"));
  if (!f.open(QIODevice::ReadOnly)) return false;
  // Spaces around the path match a whole field, so /a/mnt does not match /a/mnt2.
  const QByteArray needle = ' ' + QFile::encodeName(path) + ' ';
  return f.readAll().contains(needle);
}

}  // namespace tide::test
