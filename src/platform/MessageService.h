#pragma once
// Every modal message box of the program goes through here. Texts are always
// plain (never rich text). Tests install a responder that answers boxes by
// script and records what was shown.
#include "platform/core/ScopedSetting.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tide {

enum class MessageIcon { None, Note, Caution, Stop, Question };

struct MessageRequest {
  QString title;              // empty: no title
  QString text;               // plain text; "\r\n" line ends are fine
  QString explanation;        // smaller text below it; empty for none
  QStringList buttons{"OK"};  // captions, left to right as the platform orders them
  int defaultButton = 0;      // index into buttons, -1 for none
  int cancelButton = -1;      // index answered by Escape / close, -1 for none
  MessageIcon icon = MessageIcon::None;
  QWidget* parent = nullptr;
};

class MessageService {
public:
  using Responder = std::function<int(const MessageRequest&)>;
  // Shows the box modally and returns the index of the pressed button
  // (cancelButton, or -1, when it was closed otherwise).
  static int show(const MessageRequest& request);
  // Installs a responder (tests); an empty one restores the real boxes. Returns the previous.
  static Responder setResponder(Responder r);
  // A responder for as long as it lives, then the previous one again.
  using ScopedResponder = ScopedSetting<Responder, &MessageService::setResponder>;

  // Shortcuts for the common boxes.
  static void inform(const QString& text, const QString& title = {}, QWidget* parent = nullptr);
  static void warn(const QString& text, QWidget* parent = nullptr);  // titled "Warning", no icon
  // The "Caution" box before a step that cannot be taken back: OK and Cancel,
  // Cancel by default and on Escape. True only when OK was pressed.
  static bool confirm(const QString& text, QWidget* parent = nullptr);
};

}  // namespace tide
