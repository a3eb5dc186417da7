#include "crash/core/StackCleaner.h"

#include <vector>

namespace tide::StackCleaner {
namespace {

bool isSkipped(const QString& frame) {
  static const char* const skipped[] = {kRegisterAppFrame, "_NewAppInstance", "_Main", "% main", kEventLoopFrame};
  for (const char* name : skipped)
    if (frame.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  return false;
}

int digitValue(QChar c) { return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : 0; }

}  // namespace

QStringList CleanStack(const QStringList& frames) {
  QStringList lines;
  for (const QString& frame : frames) {
    QString line = CleanMangledFunction(frame);
    if (!line.isEmpty()) lines.append(line);
  }
  return lines;
}

QString CleanMangledFunction(const QString& frame) {
  if (isSkipped(frame)) return {};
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

QStringList ParseParams(const QString& codes) {
  struct ArrayEntry {
    qsizetype position;
    int rank;
  };
  QStringList types;
  QString buffer;
  std::vector<ArrayEntry> arrays;
  std::vector<qsizetype> byRef;
  int state = 0;
  for (const QChar c : codes) {
    switch (state) {
      case 0:
        switch (c.unicode()) {
          case u'i':
            state = 2;
            break;
          case u'u':
            state = 3;
            break;
          case u'o':
            state = 1;
            break;
          case u'f':
            state = 4;
            break;
          case u'A':
            state = 5;
            break;
          case u'b':
            types.append(QStringLiteral("boolean"));
            break;
          case u's':
            types.append(QStringLiteral("string"));
            break;
          case u'c':
            types.append(QStringLiteral("color"));
            break;
          case u'&':
            byRef.push_back(types.size());
            break;
          default:
            break;  // "e", "p", "v", "x", "y" and anything else name no type
        }
        break;
      case 1:
        if (c == u'<') break;
        if (c == u'>') {
          types.append(buffer);
          buffer.clear();
          state = 0;
        } else {
          buffer.append(c);
        }
        break;
      case 2:
        types.append(QStringLiteral("int") + QString::number(digitValue(c) * 8));
        state = 0;
        break;
      case 3:
        types.append(QStringLiteral("uint") + QString::number(digitValue(c) * 8));
        state = 0;
        break;
      case 4:
        if (c == u'4')
          types.append(QStringLiteral("single"));
        else if (c == u'8')
          types.append(QStringLiteral("double"));
        state = 0;
        break;
      case 5:
        arrays.push_back({types.size(), digitValue(c)});
        state = 0;
        break;
      default:
        state = 0;
        break;
    }
  }
  for (const ArrayEntry& a : arrays) {
    if (a.position >= types.size()) continue;
    types[a.position] += u'(' + QString(a.rank > 1 ? a.rank - 1 : 0, u',') + u')';
  }
  for (qsizetype position : byRef) {
    if (position >= types.size()) continue;
    types[position].prepend(QStringLiteral("byref "));
  }
  return types;
}

}  // namespace tide::StackCleaner
