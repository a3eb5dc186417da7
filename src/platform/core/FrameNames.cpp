/*
 * Turns a stack frame's symbol, or its module and offset when it has none, into one text of three
 * parts joined by '%': the dotted qualified name, a code for the result type, and the codes of the
 * parameters run together. fromFrame hands a symbol to fromSymbol, which demangles a "_Z" name and
 * passes the signature to fromSignature. That spells operator names with words, strips tags and
 * trailing qualifiers, splits the name from the parameter list and codes each type with typeCode.
 * Name parts go through escapeName, so the marker signs it spells out never show inside them.
 */
#include "platform/core/FrameNames.h"

#include <QRegularExpression>
#include <QStringList>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace tide::FrameNames {
namespace {

// Tells whether the word "operator" stands alone or is only part of a longer identifier.
bool isIdentifier(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The word a sign is spelled with; any other character comes back unchanged, so '<' gives "lt" and
// 'a' gives "a".
QString symbolWord(QChar c) {
  switch (c.unicode()) {
    case u'<':
      return QStringLiteral("lt");
    case u'>':
      return QStringLiteral("gt");
    case u'=':
      return QStringLiteral("eq");
    case u'!':
      return QStringLiteral("not");
    case u'+':
      return QStringLiteral("plus");
    case u'-':
      return QStringLiteral("minus");
    case u'*':
      return QStringLiteral("star");
    case u'/':
      return QStringLiteral("div");
    case u'%':
      return QStringLiteral("mod");
    case u'&':
      return QStringLiteral("and");
    case u'|':
      return QStringLiteral("or");
    case u'^':
      return QStringLiteral("xor");
    case u'~':
      return QStringLiteral("compl");
    case u',':
      return QStringLiteral("comma");
    case u'#':
      return QStringLiteral("hash");
    case u'$':
      return QStringLiteral("dollar");
    default:
      return QString(c);
  }
}

// All four kinds of bracket count toward depth, so a separator inside "(...)" or "<...>" is never
// taken as top-level.
bool opens(QChar c) { return c == u'<' || c == u'(' || c == u'{' || c == u'['; }
bool closes(QChar c) { return c == u'>' || c == u')' || c == u'}' || c == u']'; }

// Removes every "<...>" group, nested ones included.
QString withoutTemplateArguments(const QString& text) {
  QString out;
  // Depth never drops below zero: a '>' with no '<' before it is just dropped, so "a>b" gives
  // "ab".
  int depth = 0;
  for (QChar c : text) {
    if (c == u'<')
      ++depth;
    else if (c == u'>')
      depth = depth > 0 ? depth - 1 : 0;
    else if (depth == 0)
      out += c;
  }
  return out;
}

// Splits at `separator` where no bracket is open.
QStringList splitTopLevel(const QString& text, const QString& separator) {
  QStringList parts;
  int depth = 0;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (opens(c))
      ++depth;
    else if (closes(c))
      --depth;
    else if (depth == 0 && text.mid(i, separator.size()) == separator) {
      parts.append(text.mid(start, i - start));
      i += separator.size() - 1;
      start = i + 1;
    }
  }
  // The text after the last separator is always appended, so text with no separator comes back as
  // one part.
  parts.append(text.mid(start));
  return parts;
}

// A type as the report shows it: scopes joined by ".", no template arguments.
QString displayType(QString type) {
  // Replaced first so the scope becomes one word. The '<', '>' and '%' removed after the template
  // pass are unmatched leftovers, and dropping '%' keeps the part separator unambiguous.
  type.replace(QStringLiteral("(anonymous namespace)"), QStringLiteral("anonymous"));
  type = withoutTemplateArguments(type);
  type.replace(QStringLiteral("::"), QStringLiteral("."));
  type.remove(u'<').remove(u'>').remove(u'%');
  return type.simplified();
}

// Spells operator names with words, so their brackets and signs can be
// taken neither for the signature's own brackets nor for the cleaner's markers.
QString spellOperators(const QString& s) {
  static const QString kOperator = QStringLiteral("operator");
  static const QString kSigns = QStringLiteral("<>=!+-*/%&|^~,");
  QString out;
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype after = i + kOperator.size();
    // A match must touch no identifier character on either side, so "cooperator" and "operators"
    // pass through unchanged.
    if (s.mid(i, kOperator.size()) != kOperator || (i > 0 && isIdentifier(s[i - 1])) ||
        (after < n && isIdentifier(s[after]))) {
      out += s[i++];
      continue;
    }
    qsizetype j = after;
    QString word;
    // Worked cases: "operator()" gives "operator_call", "operator new[]" gives
    // "operator_new_array", "operator<<" gives "operator_lt_lt".
    if (s.mid(j, 2) == QLatin1String("()")) {
      word = QStringLiteral("_call");
      j += 2;
    } else if (s.mid(j, 2) == QLatin1String("[]")) {
      word = QStringLiteral("_index");
      j += 2;
    } else if (j < n && s[j] == u' ') {
      qsizetype k = j + 1;
      const QString rest = s.mid(k);
      if (rest.startsWith(QLatin1String("new")) || rest.startsWith(QLatin1String("delete"))) {
        const bool isNew = rest.startsWith(QLatin1String("new"));
        word = isNew ? QStringLiteral("_new") : QStringLiteral("_delete");
        j = k + (isNew ? 3 : 6);
        if (s.mid(j, 2) == QLatin1String("[]")) {
          word += QStringLiteral("_array");
          j += 2;
        }
      } else {
        // A conversion: the type runs to the parameter list.
        int depth = 0;
        while (k < n) {
          const QChar c = s[k];
          if (c == u'<')
            ++depth;
          else if (c == u'>')
            --depth;
          else if (c == u'(' && depth == 0)
            break;
          ++k;
        }
        // For example, "operator bool()" gives "operator_bool", and the "()" that follows is
        // copied on as the parameter list.
        word = u'_' + displayType(s.mid(j + 1, k - j - 1)).replace(u' ', u'_');
        j = k;
      }
    } else {
      while (j < n && kSigns.contains(s[j])) word += u'_' + symbolWord(s[j++]);
    }
    out += kOperator + word;
    i = j;
  }
  return out;
}

QString escapeName(const QString& name) {
  static const QString kMarkers = QStringLiteral("$=*#!%");
  QString out;
  // For example, "a#1" gives "a_hash1"; a '%' in the final text then only ever separates its
  // parts.
  for (QChar c : name) out += kMarkers.contains(c) ? u'_' + symbolWord(c) : QString(c);
  return out;
}

QString cleanSegment(QString segment) {
  segment = segment.trimmed();
  if (segment == QLatin1String("(anonymous namespace)")) return QStringLiteral("anonymous");
  if (segment.startsWith(u'{')) {
    // "{lambda(int)#1}", "{unnamed type#2}": what it is, without its details.
    QString inner = segment.mid(1);
    // Cut at the first '(', '#' or '}': "{lambda(int)#1}" gives "lambda" and "{unnamed type#2}"
    // gives "unnamed_type".
    const qsizetype end = inner.indexOf(QRegularExpression(QStringLiteral("[(#}]")));
    if (end >= 0) inner.truncate(end);
    return inner.trimmed().replace(u' ', u'_');
  }
  segment = withoutTemplateArguments(segment);
  // An enclosing function of a local entity: its parameters are not part of the name.
  const qsizetype paren = segment.indexOf(u'(');
  if (paren >= 0) segment.truncate(paren);
  return segment.trimmed();
}

// Strips one leading "const " or trailing " const" and tells whether it did; "char const" gives
// "char".
bool removeConst(QString& type) {
  if (type.startsWith(QLatin1String("const "))) {
    type = type.mid(6).trimmed();
    return true;
  }
  if (type.endsWith(QLatin1String(" const"))) {
    type.chop(6);
    type = type.trimmed();
    return true;
  }
  return false;
}

// The text between the first '<' and the next ',' or '>' at depth 0, with nested brackets skipped:
// "std::vector<std::pair<int, int>, A>" gives "std::pair<int, int>". Empty when there is no '<' or
// no such end.
QString firstTemplateArgument(const QString& type) {
  const qsizetype open = type.indexOf(u'<');
  if (open < 0) return {};
  int depth = 0;
  for (qsizetype i = open + 1; i < type.size(); ++i) {
    const QChar c = type[i];
    if (opens(c))
      ++depth;
    else if (closes(c) && depth > 0)
      --depth;
    else if ((c == u',' || c == u'>') && depth == 0)
      return type.mid(open + 1, i - open - 1).trimmed();
  }
  return {};
}

QString typeCode(QString type) {
  type = type.trimmed();
  // Empty for no type or a C variadic, which then adds nothing to the parameter codes.
  if (type.isEmpty() || type == QLatin1String("...")) return {};
  // An rvalue reference is coded as its type alone.
  if (type.endsWith(QLatin1String("&&"))) return typeCode(type.chopped(2));
  if (type.endsWith(u'&')) {
    QString inner = type.chopped(1).trimmed();
    // A const reference is passed for its value.
    if (removeConst(inner)) return typeCode(inner);
    // For example, "int&" gives "&i4", while "int const&" gives "i4".
    return u'&' + typeCode(inner);
  }
  if (type == QLatin1String("char const*") || type == QLatin1String("const char*")) return QStringLiteral("s");
  // Any other pointer becomes an object code that carries its display name: "Foo::Bar*" gives
  // "o<Foo.Bar*>".
  if (type.endsWith(u'*')) return QStringLiteral("o<") + displayType(type) + u'>';
  removeConst(type);

  struct Named {
    const char* type;
    const char* code;
  };
  static const Named kBasic[] = {
      {"bool", "b"},          {"char", "i1"},
      {"signed char", "i1"},  {"unsigned char", "u1"},
      {"short", "i2"},        {"unsigned short", "u2"},
      {"int", "i4"},          {"unsigned int", "u4"},
      {"long long", "i8"},    {"unsigned long long", "u8"},
      {"float", "f4"},        {"double", "f8"},
      {"QString", "s"},       {"std::string", "s"},
      {"QStringList", "A1s"},
  };
  for (const Named& n : kBasic)
    if (type == QLatin1String(n.type)) return QString::fromLatin1(n.code);
  // long and unsigned long follow the platform's width: 8-byte codes where long is 8 bytes.
  if (type == QLatin1String("long")) return sizeof(long) == 8 ? QStringLiteral("i8") : QStringLiteral("i4");
  if (type == QLatin1String("unsigned long")) return sizeof(long) == 8 ? QStringLiteral("u8") : QStringLiteral("u4");
  const QString bare = withoutTemplateArguments(type).trimmed();
  if (bare == QLatin1String("std::__cxx11::basic_string") || bare == QLatin1String("std::basic_string")) {
    const QString element = firstTemplateArgument(type);
    if (element == QLatin1String("char")) return QStringLiteral("s");
  }
  // A list of an element that codes to something other than a reference becomes "A1" plus that
  // code, so "QList<int>" gives "A1i4"; anything else falls to the object code.
  if (bare == QLatin1String("QList") || bare == QLatin1String("QVector") || bare == QLatin1String("std::vector")) {
    const QString element = typeCode(firstTemplateArgument(type));
    if (!element.isEmpty() && !element.startsWith(u'&')) return QStringLiteral("A1") + element;
  }
  return QStringLiteral("o<") + displayType(type) + u'>';
}

QString withoutQualifiers(QString s) {
  static const char* const kQualifiers[] = {" const", " volatile", " &&", " &", " noexcept", " restrict"};
  bool changed = true;
  // Repeats until no suffix is left, since qualifiers can stack: "f() const &" loses " &" first
  // and then " const".
  while (changed) {
    changed = false;
    s = s.trimmed();
    for (const char* q : kQualifiers) {
      if (s.endsWith(QLatin1String(q))) {
        s.chop(static_cast<qsizetype>(qstrlen(q)));
        changed = true;
      }
    }
  }
  return s;
}

QString qualifiedName(const QStringList& segments) {
  QStringList cleaned;
  for (const QString& segment : segments) cleaned.append(cleanSegment(segment));
  return escapeName(cleaned.join(u'.'));
}

}  // namespace

QString fromSignature(const QString& signature) {
  static const QRegularExpression kTags(QStringLiteral(R"( ?\[(abi:|clone )[^\]]*\])"));
  // Operators are spelled first, because the bracket counting below would take the '<' of
  // "operator<" or the "()" of "operator()" for brackets of the signature.
  QString s = spellOperators(signature);
  s.remove(kTags);
  s = withoutQualifiers(s);
  if (s.isEmpty()) return {};

  // Scans back from the final ')' to the '(' that matches it, so parentheses inside a parameter
  // type stay in the parameter text.
  qsizetype open = -1;
  if (s.endsWith(u')')) {
    int depth = 0;
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
      if (s[i] == u')')
        ++depth;
      else if (s[i] == u'(' && --depth == 0) {
        open = i;
        break;
      }
    }
  }
  // No parameter list, or one at the very start: the whole text is coded as a name with the
  // unknown result "o<?>" and no parameter codes.
  if (open <= 0) return qualifiedName(splitTopLevel(s, QStringLiteral("::"))) + QStringLiteral("%o<?>%");
  const QString head = s.left(open);
  const QString params = s.mid(open + 1, s.size() - open - 2).trimmed();

  // A function template's symbol starts with its result type, set apart by a
  // blank outside any bracket.
  qsizetype blank = -1;
  int depth = 0;
  for (qsizetype i = 0; i < head.size(); ++i) {
    const QChar c = head[i];
    if (opens(c))
      ++depth;
    else if (closes(c))
      --depth;
    else if (c == u' ' && depth == 0)
      blank = i;
  }
  // Without a top-level blank there is no result text, and mid(0) keeps the whole head as the
  // name.
  const QString resultText = blank >= 0 ? head.left(blank).trimmed() : QString();
  const QStringList segments = splitTopLevel(head.mid(blank + 1), QStringLiteral("::"));

  const QString last = cleanSegment(segments.last());
  // A constructor repeats its class name as the last part ("Foo<int>::Foo" cleans to "Foo" twice);
  // like a destructor and void, it gets an empty result.
  const bool constructor = segments.size() >= 2 && cleanSegment(segments[segments.size() - 2]) == last;
  const bool destructor = last.startsWith(u'~');
  QString result;
  if (constructor || destructor || resultText == QLatin1String("void"))
    result.clear();
  else if (!resultText.isEmpty())
    result = typeCode(resultText);
  // Any other result that could not be told, including a plain function whose demangled text names
  // none, is coded "o<?>".
  if (result.isEmpty() && !constructor && !destructor && resultText != QLatin1String("void"))
    result = QStringLiteral("o<?>");

  QString codes;
  if (!params.isEmpty() && params != QLatin1String("void"))
    for (const QString& p : splitTopLevel(params, QStringLiteral(","))) codes += typeCode(p);
  // Worked case: "ns::f(int, QString const&)" has no result text and gives "ns.f%o<?>%i4s".
  return qualifiedName(segments) + u'%' + result + u'%' + codes;
}

QString fromSymbol(const QString& symbol) {
  if (symbol.isEmpty()) return {};
  // main gets a fixed text of its own.
  if (symbol == QLatin1String("main")) return QStringLiteral("% main");
  if (symbol.startsWith(QLatin1String("_Z"))) {
    int status = -1;
    const QByteArray mangled = symbol.toUtf8();
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status),
                                                std::free);
    if (status == 0 && text) return fromSignature(QString::fromUtf8(text.get()));
  }
  // A symbol that is not mangled, or fails to demangle, is kept as written with its markers
  // spelled, plus the unknown result.
  return escapeName(symbol) + QStringLiteral("%o<?>%");
}

QString fromFrame(const QString& symbol, const QString& module, quint64 offset) {
  if (!symbol.isEmpty()) return fromSymbol(symbol);
  // A frame with no symbol is named by where it lies: module "lib.so" at offset 4096 gives
  // "lib.so+0x1000%o<?>%".
  const QString place = QStringLiteral("0x") + QString::number(offset, 16);
  return escapeName(module.isEmpty() ? place : module + u'+' + place) + QStringLiteral("%o<?>%");
}

}  // namespace tide::FrameNames
