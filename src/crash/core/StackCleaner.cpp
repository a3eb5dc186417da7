#include "crash/core/StackCleaner.h"

#include <QRegularExpression>

#include <vector>

namespace tide::StackCleaner {
namespace {

// Qualified names of the start-up code and of the event loop; a name ending
// in "*" stands for every name that begins with the rest.
constexpr const char* kStartupAndEventLoop[] = {
    // Start-up: the C library's, then the program's own.
    "_start",
    "__libc_start_main",
    "__libc_start_call_main",
    "tide.runApplication",
    "tide.App.Run",
    // Qt's event loops and their dispatchers.
    "QCoreApplication.exec",
    "QGuiApplication.exec",
    "QApplication.exec",
    "QEventLoop.exec",
    "QEventLoop.processEvents",
    "QEventDispatcherGlib.processEvents",
    "QEventDispatcherUNIX.processEvents",
    "QPAEventDispatcherGlib.processEvents",
    "QUnixEventDispatcherQPA.processEvents",
    "QCoreApplication.sendPostedEvents",
    "QCoreApplicationPrivate.sendPostedEvents",
    "QTimerInfoList.activateTimers",
    "postEventSourceDispatch",
    "timerSourceDispatch",
    "idleTimerSourceDispatch",
    "socketNotifierSourceDispatch",
    "userEventSourceDispatch",
    "xcbSourceDispatch",
    // The window system's event queue.
    "QWindowSystemInterface.*",
    "QWindowSystemInterfacePrivate.*",
    // GLib's main loop, which Qt's dispatcher runs.
    "g_main_context_*",
    "g_main_loop_run",
};

QString cleanFrame(const QString& frame);

bool isSkipped(const QString& frame) {
  static const char* const skipped[] = {kRegisterAppFrame, "_NewAppInstance", "_Main", "% main", kEventLoopFrame};
  for (const char* name : skipped)
    if (frame.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// A frame that no symbol names: "<file>+0x<offset>" or "0x<address>".
bool isUnnamed(const QString& frame) {
  static const QRegularExpression kPlace(QStringLiteral("^([^%]*\\+)?0x[0-9a-fA-F]+%"));
  return kPlace.match(frame).hasMatch();
}

int digitValue(QChar c) { return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : 0; }

}  // namespace

bool IsStartupOrEventLoopFrame(const QString& frame) {
  if (isSkipped(frame)) return true;
  const QString name = frame.section(u'%', 0, 0);
  for (const char* entry : kStartupAndEventLoop) {
    const QLatin1String pattern(entry);
    const bool matches = pattern.endsWith(u'*') ? name.startsWith(pattern.chopped(1), Qt::CaseInsensitive)
                                                : name.compare(pattern, Qt::CaseInsensitive) == 0;
    if (matches) return true;
  }
  return false;
}

QStringList CleanStack(const QStringList& frames) {
  const qsizetype n = frames.size();
  std::vector<char> dropped(static_cast<size_t>(n), 0);
  for (qsizetype i = 1; i < n; ++i) dropped[static_cast<size_t>(i)] = IsStartupOrEventLoopFrame(frames[i]) ? 1 : 0;
  // A frame without a name between dropped frames is part of the same code
  // (a library's internal function): it goes with them.
  for (qsizetype i = 1; i < n; ++i) {
    if (!isUnnamed(frames[i])) continue;
    qsizetype inner = i - 1;
    while (inner > 0 && isUnnamed(frames[inner])) --inner;
    qsizetype outer = i + 1;
    while (outer < n && isUnnamed(frames[outer])) ++outer;
    const bool innerDropped = inner > 0 && dropped[static_cast<size_t>(inner)];
    const bool outerDropped = outer >= n || dropped[static_cast<size_t>(outer)];
    if (innerDropped && outerDropped) dropped[static_cast<size_t>(i)] = 1;
  }
  QStringList lines;
  for (qsizetype i = 0; i < n; ++i) {
    // The frame that threw is never dropped; a skipped frame past it always is.
    if (dropped[static_cast<size_t>(i)]) continue;
    QString line = cleanFrame(frames[i]);
    if (!line.isEmpty()) lines.append(line);
  }
  return lines;
}

QString CleanMangledFunction(const QString& frame) {
  if (isSkipped(frame)) return {};
  return cleanFrame(frame);
}

namespace {

QString cleanFrame(const QString& frame) {
  const QStringList fields = frame.split(u'%');
  if (fields.size() < 3) return {};
  QString name = fields[0];

  QString result;
  if (!fields[1].isEmpty()) {
    const QStringList types = ParseParams(fields[1]);
    if (!types.isEmpty()) result = types.last();
  }
  QStringList params = ParseParams(fields[2]);

  if (name.contains(u'$')) {
    if (!params.isEmpty()) params.first().prepend(QStringLiteral("extends "));
    name.remove(u'$');
  } else if (!params.isEmpty()) {
    const qsizetype dot = name.indexOf(u'.');
    const QString owner = dot < 0 ? name : name.left(dot);
    if (params.first().compare(owner, Qt::CaseInsensitive) == 0) params.removeFirst();
  }
  if (name.contains(u'=')) {
    if (!params.isEmpty()) params.last().prepend(QStringLiteral("assigns "));
    name.remove(u'=');
  }
  if (name.contains(u'*')) {
    if (!params.isEmpty()) params.last().prepend(QStringLiteral("paramarray "));
    name.remove(u'*');
  }
  QString kind;
  if (name.contains(u'#')) {
    kind = QStringLiteral("Event");
    name.remove(u'#');
  } else {
    kind = result.isEmpty() ? QStringLiteral("Sub") : QStringLiteral("Function");
  }

  QString line = kind + u' ' + name;
  line += params.isEmpty() ? QStringLiteral("()")
                           : QStringLiteral("( ") + params.join(QStringLiteral(", ")) + QStringLiteral(" )");
  if (!result.isEmpty()) line += QStringLiteral(" as ") + result;
  return line;
}

// A string of type codes as read so far: the types, and the array and
// by-reference marks, which decorate the type that follows them once every
// type is known.
struct ParamCodes {
  struct ArrayMark {
    qsizetype position;  // the index the marked type has in `types`
    int rank;
  };
  QStringList types;
  std::vector<ArrayMark> arrays;
  std::vector<qsizetype> byRef;
  QString objectName;  // the class name of an "o<...>" code being read
};

// What the reader expects next: a new code, or the rest of one begun by
// "o" (a class name in angle brackets), "i" and "u" (a width in bytes),
// "f" (4 or 8) or "A" (the array's rank).
enum class CodeState { Next, ObjectName, IntWidth, UIntWidth, FloatWidth, ArrayRank };

// The first character of a code: a type of its own, a mark, or the start of a longer code.
CodeState readCodeStart(QChar c, ParamCodes& codes) {
  switch (c.unicode()) {
    case u'i':
      return CodeState::IntWidth;
    case u'u':
      return CodeState::UIntWidth;
    case u'o':
      return CodeState::ObjectName;
    case u'f':
      return CodeState::FloatWidth;
    case u'A':
      return CodeState::ArrayRank;
    case u'b':
      codes.types.append(QStringLiteral("boolean"));
      break;
    case u's':
      codes.types.append(QStringLiteral("string"));
      break;
    case u'c':
      codes.types.append(QStringLiteral("color"));
      break;
    case u'&':
      codes.byRef.push_back(codes.types.size());
      break;
    default:
      break;  // "e", "p", "v", "x", "y" and anything else name no type
  }
  return CodeState::Next;
}

CodeState readCode(CodeState state, QChar c, ParamCodes& codes) {
  switch (state) {
    case CodeState::Next:
      return readCodeStart(c, codes);
    case CodeState::ObjectName:
      if (c == u'>') {
        codes.types.append(codes.objectName);
        codes.objectName.clear();
        return CodeState::Next;
      }
      if (c != u'<') codes.objectName.append(c);
      return CodeState::ObjectName;
    case CodeState::IntWidth:
      codes.types.append(QStringLiteral("int") + QString::number(digitValue(c) * 8));
      break;
    case CodeState::UIntWidth:
      codes.types.append(QStringLiteral("uint") + QString::number(digitValue(c) * 8));
      break;
    case CodeState::FloatWidth:
      if (c == u'4')
        codes.types.append(QStringLiteral("single"));
      else if (c == u'8')
        codes.types.append(QStringLiteral("double"));
      break;
    case CodeState::ArrayRank:
      codes.arrays.push_back({codes.types.size(), digitValue(c)});
      break;
  }
  return CodeState::Next;
}

// A mark decorates the next type read after it; one after the last type
// decorates nothing.
void applyMarks(ParamCodes& codes) {
  for (const ParamCodes::ArrayMark& a : codes.arrays) {
    if (a.position >= codes.types.size()) continue;
    codes.types[a.position] += u'(' + QString(a.rank > 1 ? a.rank - 1 : 0, u',') + u')';
  }
  for (qsizetype position : codes.byRef) {
    if (position >= codes.types.size()) continue;
    codes.types[position].prepend(QStringLiteral("byref "));
  }
}

}  // namespace

QStringList ParseParams(const QString& codes) {
  ParamCodes read;
  CodeState state = CodeState::Next;
  for (const QChar c : codes) state = readCode(state, c, read);
  applyMarks(read);
  return read.types;
}

}  // namespace tide::StackCleaner
