#pragma once
// The program's menu bar as one model shared by every window, and the routing
// of menu commands to the handlers bound by item name.
//
// Items are QActions owned by the model; every QMenuBar made by
// createMenuBar() shows the same actions, so a caption or enabled state set
// here shows everywhere. Shortcuts use Qt::ApplicationShortcut, so they reach
// the frontmost window whichever window hosts a menu bar.
//
// A picked item (menu or shortcut) is offered, in this order, to:
//   1. the focused control and its parents inside the window (bindControl),
//   2. the frontmost window (bindWindow),
//   3. the application (bindApplication);
// the first handler that returns true ends it. When none takes it, an editing
// item runs the focused text control's standard command and the quit item
// closes every window and quits.
//
// Enabling: before a menu opens, before a shortcut is matched, when the active
// window changes and whenever updateEnabling() is called, every item whose
// automatic enabling is on is enabled, the others are disabled, and then the
// frontmost window's enabling handler may enable more (it never needs to
// disable). Windows call updateEnabling() when their rows, selection or
// worker state change.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QMenuBar;
class QWidget;

namespace tide {

class MenuBarModel;

enum class MenuKind { Menu, Normal, Separator, Quit, Preferences, About };
// The standard text-editing command an item falls back to when no handler takes it.
enum class StandardEdit { None, Undo, Cut, Copy, Paste, SelectAll };

struct MenuItemSpec {
  QString name;
  QString caption;   // "&" marks the accelerator; "-" is a separator
  QString shortcut;  // portable text such as "Ctrl+Alt+S"; empty for none
  bool autoEnable = true;
  MenuKind kind = MenuKind::Normal;
  StandardEdit edit = StandardEdit::None;
};

// A menu of the bar or an item of a menu.
class MenuItem {
public:
  const QString& Name() const { return mName; }
  QString Text() const;  // the caption
  void SetText(const QString& caption);
  const QString& Shortcut() const { return mShortcut; }
  bool AutoEnable() const { return mAutoEnable; }
  MenuKind Kind() const { return mKind; }
  StandardEdit Edit() const { return mEdit; }
  bool Visible() const;
  bool Enabled() const;
  // Inside an enabling handler this only marks the item; the states are applied
  // together once the handler returns, so items never flicker.
  void SetEnabled(bool enabled);

  MenuItem* ParentMenu() const { return mParent; }
  const std::vector<MenuItem*>& Items() const { return mChildren; }  // a menu's items in order
  QAction* action() const { return mAction; }

private:
  friend class MenuBarModel;
  MenuItem() = default;
  MenuBarModel* mModel = nullptr;
  MenuItem* mParent = nullptr;
  QString mName;
  QString mShortcut;
  bool mAutoEnable = true;
  MenuKind mKind = MenuKind::Normal;
  StandardEdit mEdit = StandardEdit::None;
  QAction* mAction = nullptr;
  std::vector<MenuItem*> mChildren;
  int mPending = -1;  // enabled state marked during an enabling pass, -1 none
};

class MenuBarModel : public QObject {
  Q_OBJECT
public:
  using Handler = std::function<bool()>;
  using EnableHandler = std::function<void()>;

  explicit MenuBarModel(QObject* parent = nullptr);
  ~MenuBarModel() override;

  // Building. Names are unique in the bar; addItem appends to the menu found by name.
  MenuItem* addMenu(const QString& name, const QString& caption, bool autoEnable = true);
  MenuItem* addItem(const QString& menuName, const MenuItemSpec& spec);

  // The menu or item of that name anywhere in the bar; nullptr when there is none.
  MenuItem* item(const QString& name) const;
  const std::vector<MenuItem*>& menus() const { return mMenus; }

  // A menu bar widget showing this model, for a window to take as its own.
  QMenuBar* createMenuBar(QWidget* parent);

  // Handler binding by item name; binding the same name again replaces the handler.
  void bindApplication(const QString& itemName, Handler handler);
  // Also makes every item's shortcut available in that window.
  void bindWindow(QWidget* window, const QString& itemName, Handler handler);
  void bindControl(QWidget* control, const QString& itemName, Handler handler);
  void setEnableHandler(QWidget* window, EnableHandler handler);
  // Makes the shortcuts work in a window that binds nothing.
  void attachWindow(QWidget* window);
  // Drops every handler bound on that window or control. Windows call it in
  // their destructor, before their members go away.
  void unbind(QObject* owner);

  // Offers the command as a pick would; true when something handled it.
  bool dispatch(const QString& itemName);
  // The enabling step.
  void updateEnabling();
  // The window that menu commands go to: the active window, else the last
  // window that was active and is still shown.
  QWidget* frontmostWindow() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  MenuItem* makeItem(const QString& name, const QString& caption, bool autoEnable, MenuKind kind);
  static bool runStandardEdit(StandardEdit edit);
  static void quitApplication();

  std::vector<std::unique_ptr<MenuItem>> mAll;
  std::vector<MenuItem*> mMenus;
  QHash<QString, MenuItem*> mByName;
  QHash<QString, Handler> mAppHandlers;
  std::map<QObject*, QHash<QString, Handler>> mOwnerHandlers;  // windows and controls
  std::map<QObject*, EnableHandler> mEnableHandlers;
  QPointer<QWidget> mLastActive;
  bool mCollecting = false;
  bool mUpdating = false;
  friend class MenuItem;
};

}  // namespace tide
