#pragma once
// A small key/value store kept as an XML property-list file in the user's
// configuration folder. Every value is written as a string element; whoever
// reads a value converts the text back to the type it expects.
#include "prefs/core/AppPrefs.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <variant>

class QWidget;

namespace tide {

// A text, a Boolean or a signed 64-bit integer.
class PrefValue {
public:
  PrefValue() = default;
  PrefValue(const QString& text) : mV(text) {}
  PrefValue(const char* text) : mV(QString::fromUtf8(text)) {}
  PrefValue(bool b) : mV(b) {}
  PrefValue(int64_t i) : mV(i) {}
  PrefValue(int i) : mV(static_cast<int64_t>(i)) {}

  // "True"/"False" for a Boolean, decimal digits for an integer.
  QString toText() const;
  // A Boolean, or a text that is "True" or "False" in any letter case; otherwise fallback.
  bool toBool(bool fallback) const;
  // An integer, or a text that begins with a decimal number (saturating); otherwise fallback.
  int64_t toInt(int64_t fallback) const;
  bool isText() const { return std::holds_alternative<QString>(mV); }

  friend bool operator==(const PrefValue&, const PrefValue&) = default;

private:
  std::variant<QString, bool, int64_t> mV;
};

namespace ErrorUtilities {
// Text of a file error code, shown in the store's failure messages.
QString GetFolderItemError(int64_t code);
}  // namespace ErrorUtilities

class Preferences {
public:
  Preferences() = default;
  virtual ~Preferences() = default;

  QString Filename;           // name of the file in the user's configuration folder
  QString PagePrefsFilename;  // name of the second, single-text file (never set by the application)

  // Puts every pair found in the file into the store. False, with no message,
  // when there is no file; False with a warning when it cannot be read. A file
  // that exists but cannot be read or holds no pair is renamed first to the
  // first free name of "<name>.bak", "<name>.bak.1", ..., so neither the
  // defaults written next nor the set-aside itself destroy anything (a link
  // at the name is moved itself, never what it leads to). When it cannot be
  // moved, the file is left as it is, a warning says why and that the
  // defaults cannot be kept, and no write of this run replaces it. The file
  // is reached as the writer reaches it: behind another user's link it is
  // neither read nor moved, and held the same way.
  virtual bool ReadFile();
  // Replaces the file with the whole store (atomically: the old file stays
  // whole when anything fails). Failures are shown to the user. A file that
  // ReadFile could neither read nor set aside is not replaced while it is there.
  virtual void WriteFile();
  // The stored value; an absent key is first stored with the default.
  virtual PrefValue Get(const QString& key, const PrefValue& defaultValue);
  virtual void Put(const QString& key, const PrefValue& value);
  virtual void WritePagePrefsFile(const QString& text);
  virtual QString ReadPagePrefsFile();
  // A window record as four integer keys: name + "_Left", "_Top", "_Width", "_Heigth".
  virtual void PutWin(const QString& name, const WindowSettings& ws);
  virtual WindowSettings GetWin(const QString& name);
  // Removes the file (a link there: the link, never what it leads to), in
  // the folder reached as the writer reaches it. When it stays (another
  // user's link on the way, a folder that refuses), a warning says why, and
  // no write of this run replaces it.
  virtual void DeleteFile();
  virtual void DeletePagePrefsFile();
  virtual void Clear();

  QString ToXML(const QString& text) const;
  QString FromXML(const QString& text) const;

  // The window's bounds, taken with geometry() (the same rectangle that ApplyWindowSettings sets).
  static WindowSettings CreateWindowSettings(const QWidget* w);
  // Moves the window to the stored top-left point when a screen's available area
  // holds it, and takes the stored width and height each when the window allows it.
  static void ApplyWindowSettings(const WindowSettings& ws, QWidget* w);

  // The user's configuration folder, where the files live; empty when there is none.
  static QString folder();
  // The keys in the order they were first put.
  QList<QString> keys() const;

private:
  QString pathOf(const QString& name) const;
  QList<QPair<QString, PrefValue>> mDict;  // in the order the keys were first put
  QHash<QString, qsizetype> mIndex;        // where each key stands in mDict
};

}  // namespace tide
