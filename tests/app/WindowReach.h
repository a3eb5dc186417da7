#pragma once
// What the screen tests ask of a window on a screen that may be smaller than
// its design: it keeps to the free area, and each control it shows can be
// reached, where it scrolls its controls by scrolling to it; the main window's
// controls keep the places its table gives them, and its list's name column
// the width it has in the design.
#include "mainwindow/MainWindow.h"
#include "mainwindow/WinMainLayout.h"
#include "setup/FileListView.h"
#include "support/FileListRows.h"

#include <QApplication>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

namespace tide::test {

inline QString describe(const QWidget* w) {
  return w->objectName().isEmpty() ? QString::fromUtf8(w->metaObject()->className()) : w->objectName();
}

// The area that scrolls the window's controls, or null for a window that has none.
inline QScrollArea* scrollingClientOf(QWidget* window) {
  return window->findChild<QScrollArea*>(QStringLiteral("clientArea"), Qt::FindDirectChildrenOnly);
}

// Whether the control lies wholly in sight in the client area's view, or,
// larger than the view, fills some of it.
inline bool inSight(QScrollArea* client, QWidget* c) {
  const QRect view = client->viewport()->rect();
  const QRect seen(c->mapTo(client->viewport(), QPoint(0, 0)), c->size());
  return c->width() <= view.width() && c->height() <= view.height() ? view.contains(seen) : view.intersects(seen);
}

// Scrolls the client area as a user would to bring the control into sight:
// its top-left corner to the view's, as far as the area scrolls.
inline void scrollTo(QScrollArea* client, QWidget* c) {
  const QPoint at = c->mapTo(client->widget(), QPoint(0, 0));
  client->horizontalScrollBar()->setValue(at.x());
  client->verticalScrollBar()->setValue(at.y());
}

inline void scrollHome(QScrollArea* client) {
  client->horizontalScrollBar()->setValue(0);
  client->verticalScrollBar()->setValue(0);
}

// The window, its minimum and its frame lie inside the free area; every
// control it shows lies inside its parent and, once scrolled to where the
// window scrolls its controls, in sight (else inside the window); with
// `noOverlap` (a window none of whose controls overlap in its design) no two
// controls side by side meet.
inline void expectWithinReach(QWidget* window, const QRect& free, bool noOverlap = false) {
  SCOPED_TRACE(describe(window).toStdString());
  EXPECT_TRUE(free.contains(window->frameGeometry()))
      << "frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
      << window->frameGeometry().width() << "x" << window->frameGeometry().height();
  EXPECT_LE(window->minimumWidth(), free.width());
  EXPECT_LE(window->minimumHeight(), free.height());
  QScrollArea* client = scrollingClientOf(window);
  QWidget* area = client ? client->widget() : window;
  // The help window's text reaches one pixel beyond each edge by design.
  const QRect inWindow = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).adjusted(-1, -1, 1, 1);
  for (QWidget* c : area->findChildren<QWidget*>()) {
    if (!c->isVisibleTo(window) || c->isWindow() || c->objectName().isEmpty() || c->objectName().startsWith("qt_"))
      continue;
    EXPECT_TRUE(QRect(QPoint(0, 0), c->parentWidget()->size()).adjusted(-1, -1, 1, 1).contains(c->geometry()))
        << describe(c).toStdString();
    if (client) {
      scrollTo(client, c);
      EXPECT_TRUE(inSight(client, c)) << describe(c).toStdString() << " cannot be brought into sight";
    } else {
      EXPECT_TRUE(inWindow.contains(QRect(c->mapToGlobal(QPoint(0, 0)), c->size()))) << describe(c).toStdString();
    }
    if (!noOverlap) continue;
    for (QWidget* other : c->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (other != c && !other->isHidden() && !other->objectName().isEmpty() &&
          !other->objectName().startsWith("qt_")) {
        EXPECT_FALSE(c->geometry().intersects(other->geometry()))
            << describe(c).toStdString() << " meets " << describe(other).toStdString();
      }
  }
  if (client) scrollHome(client);
}

// Keyboard focus brings the control it reaches into sight: Tab from `first`
// through every stop of the window back to it.
inline void expectTabBringsIntoSight(QWidget* window, QWidget* first) {
  QScrollArea* client = scrollingClientOf(window);
  ASSERT_NE(client, nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  first->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == first; }));
  for (int i = 0; i < 60; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(inSight(client, f)) << describe(f).toStdString() << " has the focus out of sight";
    if (f == first) break;
  }
}

// The main window's control of a row of its table.
inline QWidget* controlOf(winMain* w, const layout::Row& row) {
  if (row.member >= 0)
    return QByteArray(row.name) == "rbtnDateMode" ? static_cast<QWidget*>(w->rbtnDateMode(row.member))
                                                  : static_cast<QWidget*>(w->rbtnTimeMode(row.member));
  return w->controlArea()->findChild<QWidget*>(QString::fromUtf8(row.name));
}

// Every control of the main window lies inside its parent, clear of each
// control beside it that the design keeps clear, and comes into sight when
// the client area is scrolled to it; `designed`: each at its designed rectangle.
inline void expectEveryControlReachable(winMain* w, bool designed) {
  auto* client = qobject_cast<QScrollArea*>(w->clientArea());
  ASSERT_NE(client, nullptr);
  const std::span<const layout::Row> rows = layout::controls();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = std::string(rows[i].name) + (rows[i].member >= 0 ? std::to_string(rows[i].member) : "");
    QWidget* a = controlOf(w, rows[i]);
    ASSERT_NE(a, nullptr) << name;
    if (designed) {
      EXPECT_EQ(QRect(a->mapTo(w->controlArea(), QPoint(0, 0)), a->size()), rows[i].rect) << name;
    }
    EXPECT_TRUE(QRect(QPoint(0, 0), a->parentWidget()->size()).contains(a->geometry())) << name;
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      const bool sameParent = rows[i].parent && rows[j].parent ? std::strcmp(rows[i].parent, rows[j].parent) == 0
                                                               : rows[i].parent == rows[j].parent;
      if (!sameParent || rows[i].rect.intersects(rows[j].rect)) continue;
      EXPECT_FALSE(a->geometry().intersects(controlOf(w, rows[j])->geometry())) << name << " meets " << rows[j].name;
    }
    scrollTo(client, a);
    EXPECT_TRUE(inSight(client, a)) << name << " cannot be brought into sight";
  }
  scrollHome(client);
}

// The width of the name column in the list as the window's table designs it,
// with both date columns and as many rows as `list` holds.
inline int designedNameColumn(FileListView* list) {
  const std::span<const layout::Row> rows = layout::controls();
  const auto row =
      std::find_if(rows.begin(), rows.end(), [](const layout::Row& r) { return std::strcmp(r.name, "lFiles") == 0; });
  FileListView designed;
  designed.setAttribute(Qt::WA_DontShowOnScreen);
  designed.setFont(list->font());
  designed.resize(row->rect.size());
  appendNamedRows(*designed.fileModel(), static_cast<int>(list->fileModel()->size()));
  designed.show();
  QCoreApplication::processEvents();
  return designed.columnWidth(0);
}

}  // namespace tide::test
