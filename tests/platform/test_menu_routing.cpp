// Menu routing on real offscreen windows: which handler a picked item reaches,
// the editing fallback, the enabling step and shortcuts in every window.
#include "platform/MenuBarModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace tide::test {
namespace {

bool activate(QWidget* w) {
  w->show();
  w->raise();
  w->activateWindow();
  return QTest::qWaitForWindowActive(w);
}

bool focusOn(QWidget* w) {
  w->setFocus(Qt::OtherFocusReason);
  return QTest::qWaitFor([w] { return QApplication::focusWidget() == w; });
}

class MenuRouting : public ::testing::Test {
protected:
  void SetUp() override {
    model = std::make_unique<MenuBarModel>();
    model->addMenu("FileMenu", "&File");
    model->addItem("FileMenu", {"Close", "&Close", "Ctrl+W", true, MenuKind::Normal});
    model->addItem("FileMenu", {"Sep", "-", "", true, MenuKind::Normal});
    model->addItem("FileMenu", {"Run", "&Run", "Ctrl+1", false, MenuKind::Normal});
    model->addItem("FileMenu", {"Remove", "Re&move", "", false, MenuKind::Normal});
    model->addMenu("EditMenu", "&Edit");
    model->addItem("EditMenu", {"EditUndo", "&Undo", "Ctrl+Z", true, MenuKind::Normal, StandardEdit::Undo});
    model->addItem("EditMenu", {"EditCut", "Cu&t", "Ctrl+X", true, MenuKind::Normal, StandardEdit::Cut});
    model->addItem("EditMenu", {"EditPaste", "&Paste", "Ctrl+V", true, MenuKind::Normal, StandardEdit::Paste});
    model->addItem("EditMenu",
                   {"EditSelectAll", "Select &All", "Ctrl+A", true, MenuKind::Normal, StandardEdit::SelectAll});

    a = std::make_unique<QWidget>();
    a->setWindowTitle("A");
    auto* layout = new QVBoxLayout(a.get());
    bound = new QLineEdit(a.get());
    plain = new QLineEdit(a.get());
    layout->addWidget(bound);
    layout->addWidget(plain);
    b = std::make_unique<QWidget>();
    b->setWindowTitle("B");
  }
  void TearDown() override {
    a.reset();
    b.reset();
    model.reset();
  }

  // -1: not bound; 0: bound, declines; 1: bound, handles.
  void bindAll(const QString& item, int control, int window, int app) {
    if (control >= 0)
      model->bindControl(bound, item, [=, this] {
        log << "control";
        return control == 1;
      });
    if (window >= 0)
      model->bindWindow(a.get(), item, [=, this] {
        log << "window";
        return window == 1;
      });
    if (app >= 0)
      model->bindApplication(item, [=, this] {
        log << "app";
        return app == 1;
      });
  }

  std::unique_ptr<MenuBarModel> model;
  std::unique_ptr<QWidget> a, b;
  QLineEdit* bound = nullptr;
  QLineEdit* plain = nullptr;
  QStringList log;
};

TEST_F(MenuRouting, FocusedControlThenFrontmostWindowThenApplication) {
  enum Front { FrontA, FrontB };
  enum Focus { OnBound, OnPlain };
  struct Case {
    const char* what;
    Front front;
    Focus focus;
    int control = 0, window = 0, app = 0;
    QStringList expected;
    bool handled = false;
  };
  // clang-format off
  const Case cases[] = {
      {.what = "control takes it", .front = FrontA, .focus = OnBound, .control = 1, .window = 1, .app = 1,
       .expected = {"control"}, .handled = true},
      {.what = "control declines", .front = FrontA, .focus = OnBound, .window = 1, .app = 1,
       .expected = {"control", "window"}, .handled = true},
      {.what = "no control handler", .front = FrontA, .focus = OnBound, .control = -1, .window = 1, .app = 1,
       .expected = {"window"}, .handled = true},
      {.what = "focus elsewhere in the window", .front = FrontA, .focus = OnPlain, .control = 1, .window = 1, .app = 1,
       .expected = {"window"}, .handled = true},
      {.what = "window declines", .front = FrontA, .focus = OnBound, .control = -1, .app = 1,
       .expected = {"window", "app"}, .handled = true},
      {.what = "everyone declines", .front = FrontA, .focus = OnBound, .expected = {"control", "window", "app"}},
      {.what = "nobody bound", .front = FrontA, .focus = OnBound, .control = -1, .window = -1, .app = -1},
      {.what = "another window in front", .front = FrontB, .focus = OnBound, .control = 1, .window = 1, .app = 1,
       .expected = {"app"}, .handled = true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    bindAll("Close", c.control, c.window, c.app);
    ASSERT_TRUE(activate(a.get()));
    ASSERT_TRUE(focusOn(c.focus == OnBound ? bound : plain));
    if (c.front == FrontB) {
      ASSERT_TRUE(activate(b.get()));
    }
    log.clear();
    EXPECT_EQ(model->dispatch("Close"), c.handled);
    EXPECT_EQ(log, c.expected);
    TearDown();
  }
}

TEST_F(MenuRouting, EditingItemsFallBackToTheFocusedTextField) {
  ASSERT_TRUE(activate(a.get()));
  ASSERT_TRUE(focusOn(plain));
  plain->setText("hello");
  plain->deselect();
  EXPECT_TRUE(model->dispatch("EditSelectAll"));
  EXPECT_EQ(plain->selectedText(), "hello");
  EXPECT_TRUE(model->dispatch("EditCut"));
  EXPECT_EQ(plain->text(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
  EXPECT_TRUE(model->dispatch("EditPaste"));
  EXPECT_EQ(plain->text(), "hello");
  EXPECT_TRUE(model->dispatch("EditUndo"));
  EXPECT_EQ(plain->text(), "");

  // A control that declines paste leaves it to the standard command; one that takes it keeps it.
  bool refuse = false;
  model->bindControl(bound, "EditPaste", [&] { return refuse; });
  ASSERT_TRUE(focusOn(bound));
  QGuiApplication::clipboard()->setText("12x");
  EXPECT_TRUE(model->dispatch("EditPaste"));
  EXPECT_EQ(bound->text(), "12x");
  refuse = true;
  bound->clear();
  EXPECT_TRUE(model->dispatch("EditPaste"));
  EXPECT_EQ(bound->text(), "");

  // Without a text field in focus an editing item does nothing.
  ASSERT_TRUE(activate(b.get()));
  EXPECT_FALSE(model->dispatch("EditSelectAll"));
}

TEST_F(MenuRouting, EnablingFollowsTheFrontmostWindow) {
  int rows = 0;
  model->setEnableHandler(a.get(), [&] {
    if (rows > 0) model->item("Run")->SetEnabled(true);
  });
  struct Case {
    const char* what;
    bool frontA;
    int rows;
    bool runEnabled;
  };
  const Case cases[] = {
      {"window with rows", true, 3, true},
      {"window without rows", true, 0, false},
      {"another window in front", false, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(activate(c.frontA ? a.get() : b.get()));
    rows = c.rows;
    model->updateEnabling();
    EXPECT_EQ(model->item("Run")->Enabled(), c.runEnabled);
    EXPECT_FALSE(model->item("Remove")->Enabled());  // not auto, nobody enables it
    EXPECT_TRUE(model->item("Close")->Enabled());
    EXPECT_TRUE(model->item("EditPaste")->Enabled());
  }
}

TEST_F(MenuRouting, MenusBringTheEnabledStatesUpToDateBeforeTheyOpen) {
  QMenuBar* bar = model->createMenuBar(a.get());
  auto* vbox = static_cast<QVBoxLayout*>(a->layout());
  vbox->setMenuBar(bar);
  int rows = 0;
  model->setEnableHandler(a.get(), [&] {
    if (rows > 0) model->item("Run")->SetEnabled(true);
  });
  ASSERT_TRUE(activate(a.get()));
  model->updateEnabling();
  ASSERT_FALSE(model->item("Run")->Enabled());

  rows = 2;  // the window's state changed without telling anyone
  auto* file = bar->findChild<QMenu*>("FileMenu");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->title(), "&File");
  file->popup(a->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  EXPECT_TRUE(model->item("Run")->Enabled());
  file->close();

  // A caption change shows in the menu bar.
  model->item("FileMenu")->SetText("Fi&le");
  EXPECT_EQ(file->title(), "Fi&le");
}

TEST_F(MenuRouting, AnItemPickedFromAWindowsMenuBarReachesItWhenNoWindowIsActive) {
  // Without a window manager a window can be shown and never become active. The offscreen
  // platform activates what it shows, so the window is shown before this model exists, and then
  // nothing is active.
  ASSERT_TRUE(activate(a.get()));
  MenuBarModel own;
  own.addMenu("FileMenu", "&File");
  own.addItem("FileMenu", {"Close", "&Close", "Ctrl+W", true, MenuKind::Normal});
  QMenuBar* bar = own.createMenuBar(a.get());
  static_cast<QVBoxLayout*>(a->layout())->setMenuBar(bar);
  int closedA = 0;
  own.bindWindow(a.get(), "Close", [&] {
    ++closedA;
    return true;
  });
  QApplication::setActiveWindow(nullptr);
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }));

  auto* file = bar->findChild<QMenu*>("FileMenu");
  ASSERT_NE(file, nullptr);
  file->popup(a->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  own.item("Close")->action()->trigger();
  file->close();
  EXPECT_EQ(closedA, 1);
}

TEST_F(MenuRouting, ShortcutsReachTheFrontmostWindowInEveryWindow) {
  int closedA = 0, closedB = 0, runs = 0;
  int rows = 1;
  model->bindWindow(a.get(), "Close", [&] {
    ++closedA;
    return true;
  });
  model->bindWindow(b.get(), "Close", [&] {
    ++closedB;
    return true;
  });
  model->bindWindow(a.get(), "Run", [&] {
    ++runs;
    return true;
  });
  model->setEnableHandler(a.get(), [&] {
    if (rows > 0) model->item("Run")->SetEnabled(true);
  });

  // B has no menu bar of its own; its shortcut still works and goes to B.
  ASSERT_TRUE(activate(b.get()));
  QTest::keyClick(b.get(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(closedB, 1);
  EXPECT_EQ(closedA, 0);
  // A non-auto item is disabled while B is in front, so its shortcut does nothing.
  QTest::keyClick(b.get(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(runs, 0);

  ASSERT_TRUE(activate(a.get()));
  ASSERT_TRUE(focusOn(plain));  // a focused text field does not swallow menu shortcuts
  QTest::keyClick(plain, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(closedA, 1);
  // The enabled state is brought up to date before the shortcut is matched.
  QTest::keyClick(plain, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(runs, 1);
  rows = 0;
  QTest::keyClick(plain, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(runs, 1);
}

TEST_F(MenuRouting, AWindowBeingDestroyedIsNeverAskedAgain) {
  // A window whose own members are gone before its QWidget part: a handler
  // called while it is being torn down would read freed memory.
  struct Window : QWidget {
    std::unique_ptr<int> rows = std::make_unique<int>(1);
    ~Window() override { rows.reset(); }
  };
  auto* w = new Window;
  int calls = 0;
  model->setEnableHandler(w, [&, w] {
    ++calls;
    if (*w->rows > 0) model->item("Run")->SetEnabled(true);
  });
  model->bindWindow(w, "Close", [&, w] {
    ++calls;
    return *w->rows > 0;
  });
  model->bindControl(bound, "Close", [&] {
    ++calls;
    return true;
  });
  ASSERT_TRUE(activate(w));
  model->updateEnabling();
  ASSERT_GT(calls, 0);
  EXPECT_TRUE(model->item("Run")->Enabled());
  calls = 0;
  delete w;  // hides itself, so the active window changes while it is half destroyed
  delete bound;
  bound = nullptr;
  ASSERT_TRUE(activate(a.get()));
  model->updateEnabling();
  EXPECT_FALSE(model->dispatch("Close"));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(model->item("Run")->Enabled());
}

}  // namespace
}  // namespace tide::test
