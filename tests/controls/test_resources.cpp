// Pictures and help text from the resources folder beside the program: loaded
// once, missing ones retried at most once a second, the "Resources" fallback,
// and the pictures and help text the repository ships.
#include "controls/Resources.h"

#include "platform/core/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace tide::test {
namespace {

void writePng(const QString& path, int size, QColor colour) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(colour);
  ASSERT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

void writePicture(const QString& folder, const QString& name, QColor colour, int base = 16) {
  writePng(folder + "/" + name + ".png", base, colour);
  writePng(folder + "/" + name + "@2x.png", base * 2, colour);
  writePng(folder + "/" + name + "@3x.png", base * 3, colour);
}

// A program "Tidemarker" in a temporary folder, a controllable clock, and a clean cache.
class ResourcesFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    exe = tmp.path() + "/Tidemarker";
    env::Overrides o;
    o.executablePath = [this] { return exe; };
    o.microseconds = [this] { return clock; };
    program.emplace(o);
    resources::forgetAll();
  }
  void TearDown() override {
    resources::forgetAll();
    program.reset();
  }
  QString resDir() const { return tmp.path() + "/Tidemarker Resources"; }

  QTemporaryDir tmp;
  QString exe;
  int64_t clock = 5'000'000;
  std::optional<env::ScopedOverrides> program;
};

TEST_F(ResourcesFixture, APictureLoadsOnceWithItsThreeScales) {
  ASSERT_TRUE(QDir().mkpath(resDir()));
  writePicture(resDir(), "folder", Qt::red);
  const Picture& first = tide::folder();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.size(), QSize(16, 16));
  ASSERT_EQ(first.representations().size(), 3);
  EXPECT_EQ(first.representations()[1].size(), QSize(32, 32));
  EXPECT_EQ(first.representations()[2].size(), QSize(48, 48));
  struct Scale {
    qreal dpr;
    QSize pixels;
  };
  for (const Scale& sc : {Scale{1.0, {16, 16}}, Scale{1.5, {32, 32}}, Scale{2.0, {32, 32}}, Scale{4.0, {48, 48}}}) {
    const QPixmap pm = resources::pixmapFor(first, sc.dpr);
    EXPECT_EQ(pm.size(), sc.pixels);
    EXPECT_EQ(pm.deviceIndependentSize().toSize(), QSize(16, 16));  // always drawn at its own size
  }
  // Changed or removed files afterwards: the kept picture is returned, the same object.
  writePicture(resDir(), "folder", Qt::blue);
  clock += 10'000'000;
  const Picture& second = tide::folder();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.image().pixel(3, 3), QColor(Qt::red).rgb());
  QDir(resDir()).removeRecursively();
  EXPECT_FALSE(tide::folder().isNull());
}

TEST_F(ResourcesFixture, AMissingPictureIsNoneAndAppearsOnceItsFilesExist) {
  EXPECT_TRUE(cross().isNull());
  ASSERT_TRUE(QDir().mkpath(resDir()));
  writePicture(resDir(), "cross", Qt::green);
  // Within the same second the disk is not asked again (a list paints many rows).
  clock += 999'999;
  EXPECT_TRUE(cross().isNull());
  clock += 1;
  EXPECT_FALSE(cross().isNull());
  // Only the 2x file: the picture still has its own 1x size.
  writePng(resDir() + "/page_white@2x.png", 32, Qt::black);
  clock += 1'000'000;
  EXPECT_FALSE(page_white().isNull());
  EXPECT_EQ(page_white().size(), QSize(16, 16));
  EXPECT_EQ(resources::pixmapFor(page_white(), 2.0).size(), QSize(32, 32));
}

TEST_F(ResourcesFixture, TheResourcesFolderFallsBackToResources) {
  struct Case {
    const char* name;
    bool named;
    bool plain;
    QString expected;
  };
  for (const Case& c : {Case{"both", true, true, "Tidemarker Resources"}, Case{"only plain", false, true, "Resources"},
                        Case{"neither", false, false, "Tidemarker Resources"}}) {
    SCOPED_TRACE(c.name);
    QDir(tmp.path() + "/Tidemarker Resources").removeRecursively();
    QDir(tmp.path() + "/Resources").removeRecursively();
    if (c.named) QDir().mkpath(tmp.path() + "/Tidemarker Resources");
    if (c.plain) QDir().mkpath(tmp.path() + "/Resources");
    EXPECT_EQ(resources::folderPath(), tmp.path() + "/" + c.expected);
  }
  QDir().mkpath(tmp.path() + "/Resources");
  writePicture(tmp.path() + "/Resources", "SplashIcon", Qt::white, 128);
  EXPECT_EQ(SplashIcon().size(), QSize(128, 128));
}

TEST_F(ResourcesFixture, HelpTextIsReadOncePerRun) {
  ASSERT_TRUE(QDir().mkpath(resDir()));
  EXPECT_EQ(HelpText(), "");
  QFile f(resDir() + "/Help Text.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<b>Hello</b> w\xc3\xb6rld");
  f.close();
  EXPECT_EQ(HelpText(), "");  // a file added after a failed first read is not picked up
  resources::forgetAll();
  EXPECT_EQ(HelpText(), QString::fromUtf8("<b>Hello</b> w\xc3\xb6rld"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("changed");
  f.close();
  EXPECT_EQ(HelpText(), QString::fromUtf8("<b>Hello</b> w\xc3\xb6rld"));
}

// A picture's size is read before it is decoded: anything over 4,096 pixels
// on a side is refused (a small file may unpack into gigabytes); the other
// representations of the same picture still load.
TEST_F(ResourcesFixture, PicturesLargerThan4096PixelsOnASideAreRefused) {
  struct Case {
    const char* name;
    QSize size;  // of the @2x file; the 1x file is always 16 x 16
    bool taken;
  };
  const Case cases[] = {
      {"wide at the limit", {4096, 1}, true},
      {"one pixel too wide", {4097, 1}, false},
      {"too tall", {1, 5700}, false},
      {"a bomb: 5,700 x 5,700 in a small file", {5700, 5700}, false},
  };
  ASSERT_TRUE(QDir().mkpath(resDir()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resources::forgetAll();
    writePng(resDir() + "/cross.png", 16, Qt::blue);
    QImage big(c.size, QImage::Format_Mono);
    big.fill(0);
    ASSERT_TRUE(big.save(resDir() + "/cross@2x.png", "PNG"));
    EXPECT_LT(QFileInfo(resDir() + "/cross@2x.png").size(), 200 * 1024);
    const Picture& p = tide::cross();
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.size(), QSize(16, 16));
    EXPECT_EQ(p.representations().size(), c.taken ? 2 : 1);
  }
}

TEST_F(ResourcesFixture, AFolderInPlaceOfAFileGivesNothing) {
  ASSERT_TRUE(QDir().mkpath(resDir() + "/folder_add.png"));
  ASSERT_TRUE(QDir().mkpath(resDir() + "/Help Text.txt"));
  EXPECT_TRUE(folder_add().isNull());
  EXPECT_EQ(HelpText(), "");
}

TEST_F(ResourcesFixture, TheShippedPicturesAndHelpTextAreComplete) {
  // The repository's resources folder, found from this source file.
  const QString shipped =
      QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(__FILE__)).absolutePath() + "/../../resources");
  ASSERT_TRUE(QFileInfo(shipped).isDir()) << shipped.toStdString();
  // A program beside a link to the shipped folder, named as the build names it.
  QDir().mkpath(tmp.path() + "/bin");
  ASSERT_TRUE(QFile::link(QFileInfo(shipped).canonicalFilePath(), tmp.path() + "/bin/Tidemarker Resources"));
  exe = tmp.path() + "/bin/Tidemarker";
  struct Case {
    const Picture& (*get)();
    int size;
  };
  const std::vector<Case> cases = {{AboutIcon, 64},      {SplashIcon, 128},     {calendar_edit, 16}, {folder_add, 16},
                                   {page_white_add, 16}, {cross, 16},           {tide::folder, 16},  {folder_alias, 16},
                                   {page_white, 16},     {page_white_alias, 16}};
  for (const Case& c : cases) {
    const Picture& p = c.get();
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.size(), QSize(c.size, c.size));
    ASSERT_EQ(p.representations().size(), 3);
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(p.representations()[s - 1].size(), QSize(c.size * s, c.size * s));
  }
  const QString help = HelpText();
  ASSERT_GT(help.size(), 500);
  // Every "<" opens a tag that closes: no prose swallowed by a stray bracket.
  qsizetype open = 0;
  while ((open = help.indexOf('<', open)) >= 0) {
    const qsizetype close = help.indexOf('>', open);
    ASSERT_GT(close, open);
    EXPECT_LT(close - open, 20) << help.mid(open, 40).toStdString();
    open = close;
  }
}

}  // namespace
}  // namespace tide::test
