/*
 * Checks that a bare Qt main window can be created and shown.
 */
#include <gtest/gtest.h>
#include <QMainWindow>

TEST(Smoke, WindowCanBeCreatedOffscreen) {
  QMainWindow w;
  w.show();
  EXPECT_TRUE(w.isVisible());
}
