/*
 * Builds the menu bar as QActions held by one model, finds them by name, and routes each picked
 * action through dispatch to the focused control, the frontmost window, then the application,
 * falling back to standard editing or quitting. Enabling runs in updateEnabling: each item's
 * pending state starts from its automatic flag, the frontmost window's enable handler marks items
 * through SetEnabled while mCollecting is set, and all marks are then applied at once. An
 * application event filter runs enabling before shortcuts and remembers the last activated window.
 * A bar from createMenuBar shows only the menus and items that exist when it is made.
 */
#include "platform/MenuBarModel.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextEdit>
#include <QWindow>
#include <QWidget>

namespace tide {

// ---- MenuItem ----

QString MenuItem::Text() const {
  // A separator's caption is "-"; its action shows no text, so styles draw only the line.
  return mKind == MenuKind::Separator ? QStringLiteral("-") : mAction->text();
}

void MenuItem::SetText(const QString& caption) {
  // Menu bars follow the action: items show it directly, menus retitle on changed().
  if (mKind == MenuKind::Separator) return;
  mAction->setText(caption);
}

bool MenuItem::Visible() const { return mAction->isVisible(); }
bool MenuItem::Enabled() const { return mAction->isEnabled(); }

void MenuItem::SetEnabled(bool enabled) {
  // Inside an enabling pass the state is only stored as 1 or 0; the last call for an item wins and
  // updateEnabling applies it.
  if (mModel->mCollecting) {
    mPending = enabled ? 1 : 0;
    return;
  }
  mAction->setEnabled(enabled);
}

// ---- MenuBarModel ----

MenuBarModel::MenuBarModel(QObject* parent) : QObject(parent) {
  // Without a QApplication the model gets neither the event filter nor focus-window tracking.
  if (auto* app = qApp) {
    app->installEventFilter(this);
    connect(app, &QGuiApplication::focusWindowChanged, this, &MenuBarModel::updateEnabling);
  }
}

MenuBarModel::~MenuBarModel() {
  if (auto* app = qApp) app->removeEventFilter(this);
}

MenuItem* MenuBarModel::makeItem(const QString& name, const QString& caption, bool autoEnable, MenuKind kind) {
  // An empty or duplicate name is refused with nullptr; the first item of a name stays.
  if (name.isEmpty() || mByName.contains(name)) {
    qWarning("Menu item name \"%s\" is empty or taken", qPrintable(name));
    return nullptr;
  }
  // MenuItem's constructor is private, so std::make_unique cannot reach it; the friend model calls
  // new itself.
  auto owned = std::unique_ptr<MenuItem>(new MenuItem);
  MenuItem* item = owned.get();
  item->mModel = this;
  item->mName = name;
  item->mAutoEnable = autoEnable;
  item->mKind = kind;
  // The action is parented to the model, so Qt deletes it with the model; mAll owns the MenuItem.
  item->mAction = new QAction(caption, this);
  item->mAction->setObjectName(name);
  mAll.push_back(std::move(owned));
  mByName.insert(name, item);
  return item;
}

MenuItem* MenuBarModel::addMenu(const QString& name, const QString& caption, bool autoEnable) {
  MenuItem* menu = makeItem(name, caption, autoEnable, MenuKind::Menu);
  if (menu) mMenus.push_back(menu);
  return menu;
}

MenuItem* MenuBarModel::addItem(const QString& menuName, const MenuItemSpec& spec) {
  MenuItem* menu = item(menuName);
  if (!menu || menu->mKind != MenuKind::Menu) {
    qWarning("No menu \"%s\" for item \"%s\"", qPrintable(menuName), qPrintable(spec.name));
    return nullptr;
  }
  // A "-" caption makes a separator whatever kind the spec names; separators get no shortcut, role
  // or trigger connection.
  MenuKind kind = spec.caption == QLatin1String("-") ? MenuKind::Separator : spec.kind;
  MenuItem* it = makeItem(spec.name, spec.caption, spec.autoEnable, kind);
  if (!it) return nullptr;
  it->mParent = menu;
  it->mEdit = spec.edit;
  QAction* a = it->mAction;
  if (kind == MenuKind::Separator) {
    a->setText(QString());
    a->setSeparator(true);
  } else {
    it->mShortcut = spec.shortcut;
    if (!spec.shortcut.isEmpty()) {
      // PortableText reads the shortcut in English key names; ApplicationShortcut lets it fire
      // from any window that holds the action.
      a->setShortcut(QKeySequence(spec.shortcut, QKeySequence::PortableText));
      a->setShortcutContext(Qt::ApplicationShortcut);
    }
    switch (kind) {
      case MenuKind::Quit:
        a->setMenuRole(QAction::QuitRole);
        break;
      case MenuKind::Preferences:
        a->setMenuRole(QAction::PreferencesRole);
        break;
      case MenuKind::About:
        a->setMenuRole(QAction::AboutRole);
        break;
      default:
        // NoRole keeps Qt from moving an item by its text on platforms that merge menu roles.
        a->setMenuRole(QAction::NoRole);
        break;
    }
    const QString name = spec.name;
    // The name is copied into the lambda, so the connection does not depend on the spec after this
    // call.
    connect(a, &QAction::triggered, this, [this, name] { dispatch(name); });
  }
  menu->mChildren.push_back(it);
  return it;
}

MenuItem* MenuBarModel::item(const QString& name) const { return mByName.value(name, nullptr); }

QMenuBar* MenuBarModel::createMenuBar(QWidget* parent) {
  auto* bar = new QMenuBar(parent);
  for (MenuItem* menu : mMenus) {
    QMenu* m = bar->addMenu(menu->Text());
    m->setObjectName(menu->mName);
    // The menu's title follows the model's caption.
    connect(menu->mAction, &QAction::changed, m, [m, a = menu->mAction] { m->setTitle(a->text()); });
    // Every bar adds the same QAction objects, so captions, shortcuts and enabled states are
    // shared.
    for (MenuItem* child : menu->mChildren) m->addAction(child->mAction);
    // Without a window manager no window may be active; a menu opened from a
    // window's own menu bar then speaks for that window.
    connect(m, &QMenu::aboutToShow, this, [this, bar] {
      // Connected before updateEnabling, so mLastActive is set by the time enabling asks for the
      // frontmost window.
      if (!QApplication::activeWindow()) mLastActive = bar->window();
    });
    connect(m, &QMenu::aboutToShow, this, &MenuBarModel::updateEnabling);
  }
  return bar;
}

void MenuBarModel::bindApplication(const QString& itemName, Handler handler) {
  mAppHandlers.insert(itemName, std::move(handler));
}

void MenuBarModel::bindWindow(QWidget* window, const QString& itemName, Handler handler) {
  if (!window) return;
  // Handlers are keyed by the top-level window, so binding through any child lands on its window.
  window = window->window();
  attachWindow(window);
  mOwnerHandlers[window].insert(itemName, std::move(handler));
}

void MenuBarModel::bindControl(QWidget* control, const QString& itemName, Handler handler) {
  if (!control) return;
  // The destroyed connection is made only on a control's first binding, so rebinding does not
  // stack connections.
  if (mOwnerHandlers.find(control) == mOwnerHandlers.end())
    connect(control, &QObject::destroyed, this, [this, control] { unbind(control); });
  mOwnerHandlers[control].insert(itemName, std::move(handler));
}

void MenuBarModel::setEnableHandler(QWidget* window, EnableHandler handler) {
  if (!window) return;
  window = window->window();
  attachWindow(window);
  mEnableHandlers[window] = std::move(handler);
}

void MenuBarModel::attachWindow(QWidget* window) {
  if (!window) return;
  window = window->window();
  const bool known =
      mOwnerHandlers.find(window) != mOwnerHandlers.end() || mEnableHandlers.find(window) != mEnableHandlers.end();
  if (!known) {
    // operator[] creates an empty handler table, which is what later calls test to see the window
    // is attached.
    mOwnerHandlers[window];  // marks it as attached
    connect(window, &QObject::destroyed, this, [this, window] { unbind(window); });
  }
  const QList<QAction*> present = window->actions();
  for (const auto& it : mAll) {
    if (it->mKind == MenuKind::Menu || it->mKind == MenuKind::Separator) continue;
    // Actions already on the window are not added twice; menus and separators have no shortcut to
    // offer.
    if (!present.contains(it->mAction)) window->addAction(it->mAction);
  }
}

void MenuBarModel::unbind(QObject* owner) {
  // Erasing an owner that has no entry does nothing, so a window may call this before its
  // destroyed signal does too.
  mOwnerHandlers.erase(owner);
  mEnableHandlers.erase(owner);
}

QWidget* MenuBarModel::frontmostWindow() const {
  // A window that is no longer shown (one being destroyed among them) takes no commands.
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
  // mLastActive is a QPointer, so it reads null once that window is deleted.
  if (mLastActive && mLastActive->isVisible()) return mLastActive;
  return nullptr;
}

bool MenuBarModel::dispatch(const QString& itemName) {
  auto offer = [&](QObject* owner) -> int {  // -1 no handler, 0 declined, 1 handled
    auto found = mOwnerHandlers.find(owner);
    if (found == mOwnerHandlers.end()) return -1;
    auto h = found->second.constFind(itemName);
    if (h == found->second.constEnd() || !*h) return -1;
    Handler copy = *h;  // the handler may close its window and so unbind itself
    return copy() ? 1 : 0;
  };

  QWidget* front = frontmostWindow();
  // 1. The focused control, or the control that contains the focused part.
  for (QWidget* w = QApplication::focusWidget(); w && !w->isWindow(); w = w->parentWidget()) {
    if (offer(w) == 1) return true;
  }
  // 2. The frontmost window.
  if (front && offer(front) == 1) return true;
  // 3. The application.
  if (auto h = mAppHandlers.constFind(itemName); h != mAppHandlers.constEnd() && *h) {
    Handler copy = *h;
    // An application handler returning false falls through to the platform behaviour.
    if (copy()) return true;
  }
  // 4. What the platform does by itself.
  MenuItem* it = item(itemName);
  if (!it) return false;
  // An item with an edit command returns that command's result and never reaches the quit check.
  if (it->mEdit != StandardEdit::None) return runStandardEdit(it->mEdit);
  if (it->mKind == MenuKind::Quit) {
    quitApplication();
    return true;
  }
  return false;
}

bool MenuBarModel::runStandardEdit(StandardEdit edit) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return false;
  QLineEdit* line = qobject_cast<QLineEdit*>(focus);
  if (!line) {
    // Spin boxes and editable combo boxes act through their inner line edit; a combo box without
    // one has no line edit and falls through.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus))
      line = spin->findChild<QLineEdit*>();
    else if (auto* combo = qobject_cast<QComboBox*>(focus))
      line = combo->lineEdit();
  }
  if (line) {
    switch (edit) {
      case StandardEdit::Undo:
        line->undo();
        break;
      case StandardEdit::Cut:
        line->cut();
        break;
      case StandardEdit::Copy:
        line->copy();
        break;
      case StandardEdit::Paste:
        // By slot name, so a field that checks what is pasted (and hides the
        // plain paste with its own slot) gets its own paste, not the base one.
        QMetaObject::invokeMethod(line, "paste", Qt::DirectConnection);
        break;
      case StandardEdit::SelectAll:
        line->selectAll();
        break;
      case StandardEdit::None:
        return false;
    }
    return true;
  }
  // A generic lambda serves both QTextEdit and QPlainTextEdit, which offer these slots without a
  // shared base.
  auto apply = [edit](auto* text) {
    switch (edit) {
      case StandardEdit::Undo:
        text->undo();
        break;
      case StandardEdit::Cut:
        text->cut();
        break;
      case StandardEdit::Copy:
        text->copy();
        break;
      case StandardEdit::Paste:
        text->paste();
        break;
      case StandardEdit::SelectAll:
        text->selectAll();
        break;
      case StandardEdit::None:
        return false;
    }
    return true;
  };
  // A list that lets several rows be chosen selects them all, as it does for the key itself.
  if (auto* view = qobject_cast<QAbstractItemView*>(focus)) {
    // Only SelectAll applies to item views, and only where more than one row can be selected.
    if (edit != StandardEdit::SelectAll || view->selectionMode() == QAbstractItemView::SingleSelection ||
        view->selectionMode() == QAbstractItemView::NoSelection || !view->isEnabled())
      return false;
    view->selectAll();
    return true;
  }
  if (auto* text = qobject_cast<QTextEdit*>(focus)) return apply(text);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return apply(plain);
  return false;
}

void MenuBarModel::quitApplication() {
  // Like the platform's quit item: close every window first; a window that
  // refuses to close keeps the program running.
  QApplication::closeAllWindows();
  // After the close events, any visible real window left means one refused, and the program keeps
  // running.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->isWindow() && w->windowType() != Qt::Desktop && !w->testAttribute(Qt::WA_DontShowOnScreen))
      return;
  }
  QCoreApplication::quit();
}

void MenuBarModel::updateEnabling() {
  // A nested call while an update is running returns at once; the scope guard clears the flag on
  // every exit.
  if (mUpdating) return;
  mUpdating = true;
  const auto done = qScopeGuard([this] { mUpdating = false; });
  // Example: an item with automatic enabling off starts at 0; if the handler calls
  // SetEnabled(true) it becomes 1 and its action is enabled below.
  for (const auto& it : mAll) it->mPending = it->mAutoEnable ? 1 : 0;
  if (QWidget* front = frontmostWindow()) {
    if (auto found = mEnableHandlers.find(front); found != mEnableHandlers.end() && found->second) {
      // The copy stays valid if the handler replaces or unbinds its own entry.
      EnableHandler copy = found->second;
      mCollecting = true;
      const auto collected = qScopeGuard([this] { mCollecting = false; });
      copy();
    }
  }
  for (const auto& it : mAll) {
    // Menus themselves keep their state; every pending mark is reset to -1, meaning none, once
    // applied.
    if (it->mKind != MenuKind::Menu) it->mAction->setEnabled(it->mPending == 1);
    it->mPending = -1;
  }
}

bool MenuBarModel::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // A shortcut is about to be matched: bring the enabled states up to date first.
      updateEnabling();
      break;
    case QEvent::WindowActivate:
      if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow()) mLastActive = w;
      break;
    default:
      break;
  }
  // The filter only observes: it never consumes an event.
  return QObject::eventFilter(watched, event);
}

}  // namespace tide
