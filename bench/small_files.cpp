// The small files the program reads and writes, at the sizes their limits allow.
//
//   1. The user's classes file (the registry stand-in, up to 4 MiB): one
//      registration of the settings document type into a file of N lines of
//      keys, and into one of N lines of values under one key.
//   2. The help window's text (up to 4 MiB): a 4 MB help text is rendered into
//      the help field, as the help window does. Reported: the time until the
//      first part shows (ShowMarkup returns), the time until the text is
//      whole, and the longest single event meanwhile, which is how long the
//      program may not answer (a SIGTERM waits at most that long).
//
//   3. The preferences file (read up to 1 MiB): files of that size that hold
//      many pairs, values never closed, keys never closed, and one key
//      repeated with its values left open; the time ReadFile takes on each.
//
//   bench_small_files [lines=40000,380000]
#include "TimedApp.h"
#include "app/StyledTextArea.h"
#include "fileassoc/core/FileAssociationQV.h"
#include "platform/core/Registry.h"
#include "prefs/Preferences.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tide;

namespace {

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

void classesFile(const QString& folder, int lines) {
  struct Shape {
    const char* name;
    std::function<QByteArray(int)> line;
  } shapes[] = {
      {"keys", [](int i) { return "[K" + QByteArray::number(i).rightJustified(6, '0') + "]\n"; }},
      {"values under one key",
       [](int i) { return "\"v" + QByteArray::number(i).rightJustified(6, '0') + "\"=\"\"\n"; }},
  };
  for (const Shape& s : shapes) {
    const QString file = folder + "/Classes.ini";
    // Lines of values are longer: as many as the size limit takes.
    const int n = s.name[0] == 'v' ? std::min(lines, 300'000) : lines;
    QByteArray text = "[Many]\n";
    for (int i = 0; i < n; ++i) text += s.line(i);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) return;
    f.close();
    auto registry = registry::makeFileRegistry(file);
    FileAssociationQV fa(*registry);
    fa.setCompanyName("Orvanel");
    fa.setProductName("Tidemarker");
    fa.setVersion(1);
    fa.setFriendlyName("Tidemarker Connection Settings");
    fa.AddExtension(".tmk", ".tmk", {}, {});
    fa.AddVerb("open", "\"/opt/Tidemarker/Tidemarker\" \"%1\"");
    fa.setRegistryKey("HKEY_CURRENT_USER\\Software\\Classes");
    QElapsedTimer t;
    t.start();
    const bool ok = fa.Register();
    std::printf("Classes.ini, %7d lines of %-20s (%4.1f MB): registration %s in %.3f s\n", n, s.name, text.size() / 1e6,
                ok ? "written" : "FAILED", seconds(t));
    std::fflush(stdout);
  }
}

void helpText(bench::TimedApp& app, const char* name, const QByteArray& text) {
  QTextEdit field;
  field.resize(400, 400);
  field.setReadOnly(true);
  field.show();
  app.longestOtherNs = 0;
  app.recording = true;
  QElapsedTimer t;
  t.start();
  ShowMarkup(&field, QString::fromUtf8(text), MarkupKind::Help);
  const double first = seconds(t);
  while (MarkupStillFilling(&field)) QCoreApplication::processEvents();
  const double whole = seconds(t);
  app.recording = false;
  std::printf("help text, %-28s (%4.1f MB): first part %.3f s, whole %.3f s, longest event meanwhile %.3f s\n", name,
              text.size() / 1e6, first, whole, app.longestOtherNs / 1e9);
  std::fflush(stdout);
}

// Fills the unit up to the 1 MiB the store reads, then puts the tail behind it.
QByteArray upToTheCap(const std::function<QByteArray(int)>& unit, const QByteArray& tail) {
  constexpr qsizetype cap = 1 << 20;
  QByteArray text;
  for (int i = 0;; ++i) {
    const QByteArray next = unit(i);
    if (text.size() + next.size() + tail.size() > cap) break;
    text += next;
  }
  return text + tail;
}

void preferencesFile(const QString& folder) {
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
  struct Shape {
    const char* name;
    QByteArray text;
  } shapes[] = {
      {"one key, values left open", upToTheCap([](int) { return "<key>k</key><string>"; }, "</string>")},
      {"many keys, values left open",
       upToTheCap([](int i) { return "<key>k" + QByteArray::number(i) + "</key><string>"; }, "</string>")},
      {"many pairs",
       upToTheCap([](int i) { return "<key>k" + QByteArray::number(i) + "</key><string>v</string>"; }, "")},
      {"keys never closed", upToTheCap([](int) { return "<key>"; }, "</key><string>v</string>")},
      {"escaped values",
       upToTheCap(
           [](int i) { return "<key>k" + QByteArray::number(i) + "</key><string>&amp;&lt;&gt;&amp;amp;</string>"; },
           "")},
  };
  for (const Shape& s : shapes) {
    QFile f(folder + "/bench.plist");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(s.text) != s.text.size()) return;
    f.close();
    Preferences p;
    p.Filename = "bench.plist";
    QElapsedTimer t;
    t.start();
    const bool read = p.ReadFile();
    std::printf("preferences file, %-28s (%4.2f MB): read %s, %6lld keys, in %.3f s\n", s.name, s.text.size() / 1e6,
                read ? "True " : "False", static_cast<long long>(p.keys().size()), seconds(t));
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  EarlyStartup();
  bench::TimedApp app(argc, argv);
  QTemporaryDir tmp;
  if (!tmp.isValid()) return 1;
  QList<int> lines{40'000, 380'000};
  if (argc > 1) {
    lines.clear();
    for (const QByteArray& n : QByteArray(argv[1]).split(',')) lines.append(n.toInt());
  }
  for (int n : lines) classesFile(tmp.path(), n);

  QByteArray sizes, prose;
  for (int i = 0; sizes.size() < 4'000'000; ++i) sizes += "<font size=\"" + QByteArray::number(1 + i % 50) + "\">x";
  for (int i = 0; prose.size() < 4'000'000; ++i)
    prose += "Some <b>plain</b> words of help, <i>one</i> paragraph after another." + QByteArray(i % 8 ? " " : "\n");
  helpText(app, "<b>x</b> repeated", QByteArray("<b>x</b>").repeated(500'000));
  helpText(app, "<font size=\"N\">x repeated", sizes);
  helpText(app, "styled prose", prose);
  helpText(app, "& repeated 200,000 times, ;", QByteArray(200'000, '&') + ";");
  helpText(app, "& repeated to 4 MB, ;", QByteArray(4'000'000, '&') + ";");
  helpText(app, "&lt; repeated to 4 MB", QByteArray("&lt;").repeated(1'000'000));
  preferencesFile(tmp.path());
  return 0;
}
