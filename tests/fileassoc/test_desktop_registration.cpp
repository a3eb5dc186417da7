// The settings document type on a freedesktop.org desktop: after the
// program's registration, the desktop's own tools (xdg-mime, gio,
// desktop-file-validate) find the type of a .tmk file, its default
// application and the program behind it, in private XDG folders.
#include "fileassoc/core/FileAssociationQV.h"
#include "platform/core/DesktopTypes.h"
#include "platform/core/Environment.h"
#include "support/FakeRegistry.h"
#include "support/FolderWatch.h"
#include "support/MessageRecorder.h"
#include "support/PlantedLink.h"
#include "support/ProgramAt.h"
#include "support/RunTool.h"
#include "support/SaveNeighbours.h"
#include "support/ScopedEnv.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "support/QtPrinters.h"

using namespace tide;
using tide::test::ProgramAt;

namespace {

const QString kType = "application/x-tidemarker-settings";

using tide::test::ScopedEnv;

// A home of its own: data, configuration and the system's data for the tools.
class DesktopHome {
public:
  DesktopHome() {
    mEnv.set("XDG_DATA_HOME", mDir.filePath("data"))
        .set("XDG_CONFIG_HOME", mDir.filePath("config"))
        .set("XDG_DATA_DIRS", "/usr/local/share:/usr/share")
        .set("XDG_CONFIG_DIRS", mDir.filePath("etc-xdg"))
        .set("XDG_CURRENT_DESKTOP", "X-Generic")
        .set("HOME", mDir.filePath("home"));
  }
  QString path(const QString& rel) const { return mDir.filePath(rel); }
  QString data(const QString& rel) const { return mDir.filePath("data/" + rel); }
  QString mimeApps() const { return mDir.filePath("config/mimeapps.list"); }
  QString entry() const { return data("applications/tidemarker.desktop"); }

private:
  QTemporaryDir mDir;
  ScopedEnv mEnv;
};

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// An empty program file in the home, where its resources folder sits beside it; returns its path.
QString emptyProgram(const DesktopHome& home) {
  const QString program = home.path("prog/Tidemarker");
  writeAll(program, "");
  return program;
}

ino_t inode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray le(quint32 v, int bytes) {
  QByteArray b;
  for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xff));
  return b;
}

QByteArray pngOfSize(int size, QRgb colour) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return png;
}

// The picture a PNG file shows (the icons written carry a mark of their writer besides).
QImage pictureOf(const QByteArray& png) { return QImage::fromData(png, "PNG"); }

// An icon file with the given pictures, each stored as it is.
QByteArray iconFile(const QList<QByteArray>& pictures) {
  QByteArray ico = le(0, 2) + le(1, 2) + le(quint32(pictures.size()), 2);
  quint32 offset = quint32(6 + 16 * pictures.size());
  for (const QByteArray& p : pictures) {
    ico += QByteArray(4, '\0') + le(1, 2) + le(32, 2) + le(quint32(p.size()), 4) + le(offset, 4);
    offset += quint32(p.size());
  }
  for (const QByteArray& p : pictures) ico += p;
  return ico;
}

// A stand-in for the program: a script that records the arguments it was started with.
void writeRecorder(const QString& program, const QString& record) {
  writeAll(program, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + QFile::encodeName(record) + "'\n");
  QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// Waits (bounded) for the started program to leave its record; the arguments it got.
QStringList awaitRecord(const QString& record) {
  for (int i = 0; i < 400 && !QFileInfo(record).size(); ++i) QThread::msleep(50);
  QStringList args;
  for (const QByteArray& a : readAll(record).split('\0'))
    if (!a.isEmpty()) args.append(QString::fromUtf8(a));
  return args;
}

// Runs a desktop tool in a UTF-8 locale of no language: gio puts its quotes
// around a type name in the locale's characters and words ("?" in the C
// locale, another language's words in another), and the tests compare them.
QString tool(const QString& name, const QStringList& args) {
  const QString exe = QStandardPaths::findExecutable(name);
  EXPECT_FALSE(exe.isEmpty()) << qPrintable(name) << " is not installed";
  const test::ToolRun run = test::runToolWith(exe, args, {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", ""}});
  EXPECT_TRUE(run.exited && run.status == 0) << qPrintable(name + ' ' + args.join(' ') + ": " + run.output);
  return run.output;
}

// The files a user may keep their own of where the registration writes: the
// MIME package, the program's icon and a document icon, below the data folder.
const QStringList kOwnFiles = {"mime/packages/x-tidemarker-settings.xml", "icons/hicolor/64x64/apps/tidemarker.png",
                               "icons/hicolor/48x48/mimetypes/application-x-tidemarker-settings.png"};

// Registers the program in `home`, its pictures (64 px, and a document icon
// of 48 px unless `withDocIcon` is false) of the given colour.
void registerIn(const DesktopHome& home, QRgb colour, bool withDocIcon) {
  const QString program = emptyProgram(home);
  writeAll(home.path("prog/Tidemarker Resources/AboutIcon.png"), pngOfSize(64, colour));
  const QString ico = home.path("prog/Tidemarker Resources/DocIcon0.ico");
  if (withDocIcon)
    writeAll(ico, iconFile({pngOfSize(48, colour)}));
  else
    QFile::remove(ico);
  ProgramAt at(program);
  test::FakeRegistry registry;
  AssociateSettingsFileType(".tmk", registry);
}

// What such a registration writes in a home of its own, as kOwnFiles.
QList<QByteArray> registeredFiles(QRgb colour, bool withDocIcon) {
  DesktopHome home;
  registerIn(home, colour, withDocIcon);
  QList<QByteArray> files;
  for (const QString& file : kOwnFiles) files.append(readAll(home.data(file)));
  return files;
}

// Where the picture data starts in a PNG file: its first IDAT chunk.
qsizetype firstPictureChunk(const QByteArray& png) {
  qsizetype at = 8;
  while (at + 8 <= png.size() && png.mid(at + 4, 4) != "IDAT") {
    const auto* p = reinterpret_cast<const unsigned char*>(png.constData() + at);
    at += 12 + (qsizetype(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
  }
  return at;
}

// `png` painted over as a picture editor does it: every chunk before the
// picture data kept, the data and what follows it from `other` (of the same size).
QByteArray repainted(const QByteArray& png, const QByteArray& other) {
  return png.left(firstPictureChunk(png)) + other.mid(firstPictureChunk(other));
}

}  // namespace

TEST(DesktopRegistration, DesktopToolsOpenTheDocumentWithTheProgram) {
  DesktopHome home;
  test::MessageRecorder messages;
  const QString record = home.path("record");
  // One home for all: each case moves the program, so each re-points the entry of the one before.
  struct Case {
    const char* folder;
    bool glibStarts;  // GLib looks for the program before it undoes the "%%" that stands for "%"
  } cases[] = {
      {"plain", true},
      {"with blank", true},
      {"with \"quote\"", true},
      {"back\\slash", true},
      {"dollar $HOME", true},
      {"back `quote`", true},
      {"Zeitstempel \xc3\xa4\xc3\xb6\xc3\xbc \xe6\x99\x82", true},
      {"it's;(all)*?#~|&<>", true},
      {"percent %f 100%", false},
  };
  const QString doc = home.path("some settings.tmk");
  writeAll(doc, "DoDate=True\n");
  QByteArray mimeAppsAfterFirst;
  ino_t mimeAppsInode = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const QString dir = home.path(QString::fromUtf8(c.folder));
    const QString program = dir + "/Tidemarker";
    writeRecorder(program, record);
    writeAll(dir + "/Tidemarker Resources/DocIcon0.ico",
             iconFile({pngOfSize(16, 0xff3060a0), pngOfSize(48, 0xff3060a0)}));
    ProgramAt at(program);
    test::FakeRegistry registry;
    AssociateSettingsFileType(".tmk", registry);

    tool("desktop-file-validate", {home.entry()});
    EXPECT_TRUE(QFile::exists(home.data("icons/hicolor/48x48/mimetypes/application-x-tidemarker-settings.png")));
    // GLib finds the type and its default application and parses Exec by the
    // desktop-entry rules, as a file manager does when the document is opened.
    if (c.glibStarts) {
      QFile::remove(record);
      tool("gio", {"open", doc});
      EXPECT_EQ(awaitRecord(record), (QStringList{program, doc}));
    }
    // Moving the program changes the entry, not the default application.
    if (mimeAppsAfterFirst.isEmpty()) {
      mimeAppsAfterFirst = readAll(home.mimeApps());
      mimeAppsInode = inode(home.mimeApps());
    }
    EXPECT_EQ(readAll(home.mimeApps()), mimeAppsAfterFirst);
    EXPECT_EQ(inode(home.mimeApps()), mimeAppsInode);
  }
  // The desktop's generic tools agree.
  EXPECT_EQ(tool("xdg-mime", {"query", "filetype", doc}), kType);
  EXPECT_EQ(tool("xdg-mime", {"query", "default", kType}), "tidemarker.desktop");
  EXPECT_TRUE(messages.shown.empty());
}

TEST(DesktopRegistration, IconPicturesGoIntoTheIconTheme) {
  const QByteArray png16 = pngOfSize(16, 0xffff0000), png32 = pngOfSize(32, 0xff00ff00);
  QImage bmp(8, 8, QImage::Format_ARGB32);
  QByteArray bmpBytes;
  {
    QBuffer b(&bmpBytes);
    b.open(QIODevice::WriteOnly);
    bmp.save(&b, "BMP");
  }
  const QByteArray good = iconFile({png16, bmpBytes, png32, png16});
  struct Case {
    const char* name;
    QByteArray ico;  // empty: no icon file beside the program
    QList<int> sizes;
    bool packageIcon;  // the type's package names the pictures in the icon theme
  } cases[] = {
      {"no icon file", {}, {}, false},
      {"PNG pictures, a bitmap skipped, a size once", good, {16, 32}, true},
      {"bitmaps only", iconFile({bmpBytes}), {}, false},
      {"truncated directory", good.left(20), {}, false},
      {"picture beyond the end", iconFile({png16, png32}).chopped(10), {16}, true},
      {"not square",
       iconFile({QByteArray(pngOfSize(16, 0).left(16) + le(0x10000000, 4) + le(0x20000000, 4))}),
       {},
       false},
      {"count far beyond the data", le(0, 2) + le(1, 2) + le(0xffff, 2), {}, false},
      {"not an icon", "hello", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopHome home;
    const QString program = emptyProgram(home);
    const QString icoPath = home.path("prog/Tidemarker Resources/DocIcon0.ico");
    if (!c.ico.isEmpty()) writeAll(icoPath, c.ico);
    ProgramAt at(program);
    test::FakeRegistry registry;
    AssociateSettingsFileType(".tmk", registry);

    QList<int> found;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
      const QString png =
          home.data(QString("icons/hicolor/%1x%1/mimetypes/application-x-tidemarker-settings.png").arg(size));
      if (!QFile::exists(png)) continue;
      found.append(size);
      EXPECT_FALSE(pictureOf(readAll(png)).isNull());
      EXPECT_EQ(pictureOf(readAll(png)), pictureOf(size == 16 ? png16 : png32));
    }
    EXPECT_EQ(found, c.sizes);
    const QByteArray entry = readAll(home.entry());
    const QByteArray package = readAll(home.data("mime/packages/x-tidemarker-settings.xml"));
    // The document's pictures are never the program's icon.
    EXPECT_FALSE(entry.contains("Icon="));
    EXPECT_EQ(package.contains("<icon name=\"application-x-tidemarker-settings\"/>"), c.packageIcon);
    EXPECT_TRUE(package.contains("<comment>Tidemarker Connection Settings</comment>"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.tmk\"/>"));
  }
}

TEST(DesktopRegistration, MimeAppsListKeepsEveryOtherLine) {
  const QByteArray others =
      "# kept as it is\n"
      "[Added Associations]\n"
      "text/plain=gedit.desktop;\n"
      "\n"
      "[Removed Associations]\n"
      "image/png=gimp.desktop;\n";
  struct Case {
    const char* name;
    QByteArray before;  // empty: no file
    QByteArray after;   // what the registration leaves; == before: not rewritten
  } cases[] = {
      {"no file", {}, "[Default Applications]\napplication/x-tidemarker-settings=tidemarker.desktop;\n"},
      {"group missing, no final line end", others.chopped(1),
       others + "\n[Default Applications]\napplication/x-tidemarker-settings=tidemarker.desktop;\n"},
      {"line added at the end of the group",
       "[Default Applications]\ntext/html=firefox.desktop;\r\n\n" + others + "[Default Applications]\nx/y=z;\n",
       "[Default Applications]\ntext/html=firefox.desktop;\r\n"
       "application/x-tidemarker-settings=tidemarker.desktop;\r\n\n" +
           others + "[Default Applications]\nx/y=z;\n"},
      {"other application kept behind",
       others + "[Default Applications]\ntext/html=firefox.desktop;\n"
                "application/x-tidemarker-settings = editor.desktop;tidemarker.desktop\nimage/jpeg=eog.desktop;\n",
       others + "[Default Applications]\ntext/html=firefox.desktop;\n"
                "application/x-tidemarker-settings=tidemarker.desktop;editor.desktop;\nimage/jpeg=eog.desktop;\n"},
      {"already the default", "[Default Applications]\napplication/x-tidemarker-settings=tidemarker.desktop\n",
       "[Default Applications]\napplication/x-tidemarker-settings=tidemarker.desktop\n"},
      {"last line ends in a bare CR", "[Default Applications]\r\nfoo=bar.desktop;\r",
       "[Default Applications]\r\nfoo=bar.desktop;\r\napplication/x-tidemarker-settings=tidemarker.desktop;\r\n"},
      {"group missing, last line ends in a bare CR", "[Added Associations]\r\ntext/plain=gedit.desktop;\r",
       "[Added Associations]\r\ntext/plain=gedit.desktop;\r\n\r\n[Default Applications]\r\n"
       "application/x-tidemarker-settings=tidemarker.desktop;\r\n"},
      {"group missing in a CR LF file, no final line end", "[Added Associations]\r\ntext/plain=gedit.desktop;",
       "[Added Associations]\r\ntext/plain=gedit.desktop;\r\n\r\n[Default Applications]\r\n"
       "application/x-tidemarker-settings=tidemarker.desktop;\r\n"},
      {"group is the last line, without a line end", "[Default Applications]",
       "[Default Applications]\napplication/x-tidemarker-settings=tidemarker.desktop;\n"},
      {"entry before any group", "text/plain=gedit.desktop;\n" + others, "text/plain=gedit.desktop;\n" + others},
      {"line that is no entry", others + "[Default Applications]\nnonsense\n",
       others + "[Default Applications]\nnonsense\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopHome home;
    if (!c.before.isEmpty()) writeAll(home.mimeApps(), c.before);
    const ino_t before = inode(home.mimeApps());
    ProgramAt at(home.path("Tidemarker"));
    test::FakeRegistry registry;
    AssociateSettingsFileType(".tmk", registry);
    EXPECT_EQ(readAll(home.mimeApps()), c.after);
    if (c.before == c.after) {
      EXPECT_EQ(inode(home.mimeApps()), before) << "rewritten";
    }
    // The rest of the registration does not depend on the list.
    EXPECT_TRUE(QFile::exists(home.entry()));
    // A second registration changes nothing.
    const ino_t first = inode(home.mimeApps());
    AssociateSettingsFileType(".tmk", registry);
    EXPECT_EQ(readAll(home.mimeApps()), c.after);
    EXPECT_EQ(inode(home.mimeApps()), first);
  }
}

TEST(DesktopRegistration, WithoutTheDesktopToolsTheFilesAreStillWritten) {
  DesktopHome home;
  test::MessageRecorder messages;
  ScopedEnv path;
  QDir().mkpath(home.path("empty-bin"));
  path.set("PATH", home.path("empty-bin"));
  ProgramAt at(home.path("Tidemarker"));
  test::FakeRegistry registry;
  AssociateSettingsFileType(".tmk", registry);
  EXPECT_TRUE(QFile::exists(home.data("mime/packages/x-tidemarker-settings.xml")));
  EXPECT_TRUE(QFile::exists(home.entry()));
  EXPECT_TRUE(readAll(home.mimeApps()).contains("application/x-tidemarker-settings=tidemarker.desktop;"));
  // The caches are the tools' work.
  EXPECT_FALSE(QFile::exists(home.data("mime/mime.cache")));
  EXPECT_FALSE(QFile::exists(home.data("applications/mimeinfo.cache")));
  EXPECT_TRUE(messages.shown.empty());
}

// The desktop entry is the program's: its own icon from the resources beside
// it, a menu category, and a mark that it wrote the entry. An entry of the
// same name that the program did not write is the user's and stays as it is.
TEST(DesktopRegistration, TheEntryIsTheProgramsOwnAndTheUsersEntryStays) {
  const QByteArray earlierForm =
      "[Desktop Entry]\nType=Application\nName=Tidemarker\nExec=/old/place/Tidemarker %f\n"
      "MimeType=application/x-tidemarker-settings;\nIcon=application-x-tidemarker-settings\nTerminal=false\n";
  const QByteArray users =
      "[Desktop Entry]\nType=Application\nName=My Dates\nExec=/home/me/bin/td --quiet %f\n"
      "MimeType=application/x-tidemarker-settings;\nCategories=Office;\n";
  struct Case {
    const char* name;
    QByteArray before;  // empty: no entry
    bool link;          // the entry is a link to `before` elsewhere
    bool replaced;
  } cases[] = {
      {"no entry", {}, false, true},
      {"written by the program, marked",
       "[Desktop Entry]\nName=Tidemarker\nExec=/old/Tidemarker %f\nX-Tidemarker-Generated=true\n", false, true},
      // No released build wrote an entry without the mark: one in that shape is the user's.
      {"unmarked, in the shape earlier builds wrote", earlierForm, false, false},
      {"unmarked, that shape starting the user's own wrapper",
       "[Desktop Entry]\nType=Application\nName=Tidemarker\nExec=/opt/tm/tidemarker-wrapper %f\n"
       "MimeType=application/x-tidemarker-settings;\nTerminal=false\n",
       false, false},
      {"the user's own", users, false, false},
      {"the earlier form, edited by the user", earlierForm + "Comment=mine\n", false, false},
      {"the mark in another group only", users + "\n[Desktop Action x]\nName=x\nX-Tidemarker-Generated=true\n", false,
       false},
      {"a link to an entry elsewhere", users, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopHome home;
    const QString program = emptyProgram(home);
    // The program's pictures in the resources, a size given twice (the first is taken) and one that is no PNG.
    const QString res = home.path("prog/Tidemarker Resources/");
    const struct {
      const char* file;
      int size;
    } pictures[] = {{"AboutIcon.png", 64},   {"AboutIcon@2x.png", 128},  {"AboutIcon@3x.png", 192},
                    {"SplashIcon.png", 128}, {"SplashIcon@2x.png", 256}, {"SplashIcon@3x.png", 0}};
    for (const auto& p : pictures) writeAll(res + p.file, p.size ? pngOfSize(p.size, 0xff000000u + p.size) : "no");
    writeAll(res + "DocIcon0.ico", iconFile({pngOfSize(48, 0xffffffff)}));
    if (c.link) {
      writeAll(home.path("elsewhere.desktop"), c.before);
      QDir().mkpath(QFileInfo(home.entry()).absolutePath());
      ASSERT_TRUE(QFile::link(home.path("elsewhere.desktop"), home.entry()));
    } else if (!c.before.isEmpty()) {
      writeAll(home.entry(), c.before);
    }
    const ino_t before = inode(home.entry());
    ProgramAt at(program);
    test::FakeRegistry registry;
    AssociateSettingsFileType(".tmk", registry);

    const QByteArray entry = readAll(home.entry());
    if (c.replaced) {
      tool("desktop-file-validate", {home.entry()});
      EXPECT_TRUE(entry.contains("\nExec=" + program.toUtf8() + " %f\n"));
      EXPECT_TRUE(entry.contains("\nIcon=tidemarker\n"));
      EXPECT_TRUE(entry.contains("\nCategories=Utility;\n"));
      EXPECT_TRUE(entry.contains("\nX-Tidemarker-Generated=true\n"));
      EXPECT_FALSE(entry.contains("Icon=application-x-tidemarker-settings"));
    } else {
      EXPECT_EQ(entry, c.before);
      EXPECT_EQ(inode(home.entry()), before);
      EXPECT_EQ(QFileInfo(home.entry()).isSymLink(), c.link);
    }
    // The program's icon goes into the theme, one picture per size, whoever's the entry is.
    QList<int> sizes;
    for (int size : {16, 32, 48, 64, 128, 192, 256, 384}) {
      const QString png = home.data(QString("icons/hicolor/%1x%1/apps/tidemarker.png").arg(size));
      if (!QFile::exists(png)) continue;
      sizes.append(size);
      EXPECT_FALSE(pictureOf(readAll(png)).isNull());
      EXPECT_EQ(pictureOf(readAll(png)), pictureOf(pngOfSize(size, 0xff000000u + size)));
    }
    EXPECT_EQ(sizes, (QList<int>{64, 128, 192, 256}));
    // Either way the documents open with the entry of that name.
    EXPECT_EQ(tool("xdg-mime", {"query", "default", kType}), "tidemarker.desktop");
  }

  // Without the program's pictures the entry names no icon at all.
  DesktopHome bare;
  ProgramAt at(bare.path("Tidemarker"));
  test::FakeRegistry registry;
  AssociateSettingsFileType(".tmk", registry);
  const QByteArray entry = readAll(bare.entry());
  EXPECT_TRUE(entry.contains("\nCategories=Utility;\n"));
  EXPECT_FALSE(entry.contains("Icon="));
}

// Registered as root with another user's home: a link that user planted at
// any file the registration writes, or at a folder it makes on the way, is
// never written through, nor is what it leads to opened; the user's own link
// is written through.
TEST(DesktopRegistration, OnlyTheUsersOwnLinksAreWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  struct Case {
    const char* name;
    const char* link;  // below the home
    uid_t owner;
  } cases[] = {
      {"the MIME package", "data/mime/packages/x-tidemarker-settings.xml", test::kOtherUser},
      {"a document icon", "data/icons/hicolor/48x48/mimetypes/application-x-tidemarker-settings.png", test::kOtherUser},
      {"the icons' folder", "data/icons", test::kOtherUser},
      {"mimeapps.list", "config/mimeapps.list", test::kOtherUser},
      {"our own link at the MIME package, to no file yet", "data/mime/packages/x-tidemarker-settings.xml", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopHome home;
    const QString program = emptyProgram(home);
    writeAll(home.path("prog/Tidemarker Resources/DocIcon0.ico"), iconFile({pngOfSize(48, 0xffffffff)}));
    const QString link = home.path(c.link);
    const QString aim = home.path("elsewhere/aim");
    const QByteArray theirs = "[Default Applications]\n";
    // A file of the user's own at the place of ours would stay as it is: their own link leads to none yet.
    if (c.owner == 0)
      QDir().mkpath(home.path("elsewhere"));
    else
      writeAll(aim, theirs);
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(
        test::plantLink(QString(c.link) == QString("data/icons") ? home.path("elsewhere") : aim, link, c.owner));
    test::FolderWatch watch(home.path("elsewhere"));
    ASSERT_TRUE(watch.ready());
    // Only the registration's own reads are watched here: the desktop's tools read every file of the
    // folder they run in as they find it, links too.
    ScopedEnv noTools;
    noTools.set("PATH", home.path("no-tools"));
    ProgramAt at(program);
    test::FakeRegistry registry;
    AssociateSettingsFileType(".tmk", registry);
    EXPECT_TRUE(test::isLink(link));
    if (c.owner == 0) {
      EXPECT_TRUE(readAll(aim).contains("<glob pattern=\"*.tmk\"/>"));
    } else {
      EXPECT_EQ(watch.events(), QStringList());
      EXPECT_EQ(readAll(aim), theirs);
      EXPECT_EQ(QDir(home.path("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"aim"});
    }
    // Everything else is registered as usual.
    EXPECT_TRUE(readAll(home.entry()).contains("X-Tidemarker-Generated=true"));
  }
}

// A program may replace only what it made itself. The MIME package and the
// icons a first start finds are replaced when the program wrote them (they
// carry its mark and still hold what it wrote then) or an earlier build did,
// before there was a mark (its package, the pictures as they came). A user's
// own, and one of ours changed since, stay as they are.
TEST(DesktopRegistration, TheUsersOwnPackageAndIconsStayAndTheProgramsOwnAreRefreshed) {
  const QRgb now = 0xff3060a0, before = 0xffa06030, users = 0xff20c020;
  const QList<QByteArray> current = registeredFiles(now, true);
  // Ours, written from other pictures, the package when there was no document icon.
  QList<QByteArray> stale = registeredFiles(before, true);
  stale[0] = registeredFiles(before, false)[0];
  // What earlier builds wrote: the package as it was, first without its sub-class, and the pictures as they came.
  const QByteArray earlierPackage =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"application/x-tidemarker-settings\">\n"
      "    <comment>Tidemarker Connection Settings</comment>\n"
      "    <sub-class-of type=\"text/plain\"/>\n"
      "    <icon name=\"application-x-tidemarker-settings\"/>\n"
      "    <glob pattern=\"*.tmk\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  const QByteArray firstPackage = QByteArray(earlierPackage)
                                      .replace("    <sub-class-of type=\"text/plain\"/>\n", "")
                                      .replace("    <icon name=\"application-x-tidemarker-settings\"/>\n", "");
  const QList<QByteArray> earlierPictures = {pngOfSize(64, now), pngOfSize(48, now)};
  const auto edited = [](QByteArray package) {
    return package.replace("  </mime-type>", "    <glob pattern=\"*.tidemarker\"/>\n  </mime-type>");
  };
  const QByteArray usersPackage =
      "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"application/x-tidemarker-settings\"><glob pattern=\"*.tmk\"/></mime-type>\n</mime-info>\n";
  struct Case {
    const char* name;
    QList<QByteArray> before;  // as kOwnFiles; empty: nothing there
    bool replaced;
  } cases[] = {
      {"nothing there", {{}, {}, {}}, true},
      {"what an earlier build wrote", {earlierPackage, earlierPictures[0], earlierPictures[1]}, true},
      {"what the first builds wrote", {firstPackage, earlierPictures[0], earlierPictures[1]}, true},
      {"the program's own, from other pictures", stale, true},
      {"the user's own", {usersPackage, pngOfSize(64, users), pngOfSize(48, users)}, false},
      {"an earlier build's package, edited", {edited(earlierPackage), {}, {}}, false},
      {"the program's own, changed with its mark kept",
       {edited(stale[0]), repainted(stale[1], pngOfSize(64, users)), repainted(stale[2], pngOfSize(48, users))},
       false},
  };
  // The program's own carry its mark and show the picture they were made from.
  for (int i : {1, 2}) {
    EXPECT_NE(current[i], earlierPictures[i - 1]);
    EXPECT_EQ(pictureOf(current[i]).pixel(5, 5), now);
  }
  EXPECT_NE(current[0], earlierPackage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopHome home;
    QList<ino_t> inodes;
    for (qsizetype i = 0; i < kOwnFiles.size(); ++i) {
      if (!c.before[i].isEmpty()) writeAll(home.data(kOwnFiles[i]), c.before[i]);
      inodes.append(inode(home.data(kOwnFiles[i])));
    }
    registerIn(home, now, true);
    for (qsizetype i = 0; i < kOwnFiles.size(); ++i) {
      SCOPED_TRACE(qPrintable(kOwnFiles[i]));
      if (c.replaced || c.before[i].isEmpty()) {
        EXPECT_EQ(readAll(home.data(kOwnFiles[i])), current[i]);
      } else {
        EXPECT_EQ(readAll(home.data(kOwnFiles[i])), c.before[i]);
        EXPECT_EQ(inode(home.data(kOwnFiles[i])), inodes[i]);
      }
      inodes[i] = inode(home.data(kOwnFiles[i]));
    }
    // Once the program's own are as it writes them, they are left alone.
    registerIn(home, now, true);
    for (qsizetype i = 0; i < kOwnFiles.size(); ++i) EXPECT_EQ(inode(home.data(kOwnFiles[i])), inodes[i]);
  }
}

// The desktop's tools take the folder they are given as a path and follow
// every link on it: they are started inside the folder that was checked, so
// a folder put in its place between the check and the tool's start (another
// folder, or a link to one elsewhere) is not where the caches go.
TEST(DesktopRegistration, TheCacheToolsRunInTheFolderThatWasChecked) {
  if (QStandardPaths::findExecutable("update-mime-database").isEmpty() ||
      QStandardPaths::findExecutable("update-desktop-database").isEmpty())
    GTEST_SKIP() << "update-mime-database or update-desktop-database is not installed";
  // For the hook, a plain function.
  static QString elsewhere;
  static bool linkInstead = false;
  struct Case {
    const char* name;
    bool link;
  } cases[] = {{"another folder in its place", false}, {"a link to a folder elsewhere in its place", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopHome home;
    elsewhere = home.path("elsewhere");
    linkInstead = c.link;
    ASSERT_TRUE(QDir().mkpath(elsewhere + "/mime") && QDir().mkpath(elsewhere + "/applications"));
    const desktop::ScopedToolStartHook hook([](const QString& folder) {
      EXPECT_TRUE(QDir().rename(folder, folder + "-checked")) << qPrintable(folder);
      if (linkInstead)
        EXPECT_TRUE(QFile::link(elsewhere + '/' + QFileInfo(folder).fileName(), folder));
      else
        EXPECT_TRUE(QDir().mkdir(folder));
    });
    registerIn(home, 0xff3060a0, true);
    EXPECT_GT(QFileInfo(home.data("mime-checked/mime.cache")).size(), 0);
    EXPECT_TRUE(readAll(home.data("applications-checked/mimeinfo.cache"))
                    .contains("application/x-tidemarker-settings=tidemarker.desktop;"));
    for (const char* folder : {"mime", "applications"})
      EXPECT_EQ(QDir(home.data(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList())
          << folder;
  }
}

// Registering keeps every file a user keeps beside the files it writes
// ("mimeapps.list.Backup" and the like) and removes only what a killed write
// of its own left there.
TEST(DesktopRegistration, RegisteringKeepsTheFilesBesideWhatItWrites) {
  DesktopHome home;
  const QString program = emptyProgram(home);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(home.mimeApps()).absolutePath()));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(home.entry()).absolutePath()));
  const test::SaveNeighbours besideList(home.mimeApps()), besideEntry(home.entry());
  ProgramAt at(program);
  test::FakeRegistry registry;
  AssociateSettingsFileType(".tmk", registry);
  EXPECT_TRUE(readAll(home.mimeApps()).contains(kType.toUtf8() + "=tidemarker.desktop"));
  EXPECT_TRUE(readAll(home.entry()).contains("X-Tidemarker-Generated=true"));
  besideList.expectKeptAndLeftoverGone();
  besideEntry.expectKeptAndLeftoverGone();
}

// The desktop's tools follow links: with another user's link at the data
// folder or at its "applications" or "mime" folder, they wrote their caches
// wherever it pointed. They run only on a folder the writer would write
// through, inside the very folder that was checked; our own link is followed.
TEST(DesktopRegistration, TheDesktopsToolsRunOnlyWhereTheWriterWrites) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  if (QStandardPaths::findExecutable("update-mime-database").isEmpty() ||
      QStandardPaths::findExecutable("update-desktop-database").isEmpty())
    GTEST_SKIP() << "update-mime-database or update-desktop-database is not installed";
  struct Case {
    const char* name;
    const char* link;  // below the home; it points to the same place in their data folder
    uid_t owner;
  } cases[] = {
      {"their ~/.local/share", ".local/share", test::kOtherUser},
      {"their ~/.local/share/applications", ".local/share/applications", test::kOtherUser},
      {"their ~/.local/share/mime", ".local/share/mime", test::kOtherUser},
      {"our own ~/.local/share", ".local/share", 0},
  };
  // Every name below `folder`, with what each file holds.
  auto tree = [](const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      out.append(QDir(folder).relativeFilePath(path) + ": " + QString::fromUtf8(readAll(path)));
    }
    out.sort();
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopHome home;
    ScopedEnv data;
    data.unset("XDG_DATA_HOME");
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), home.path("home/.local/share"));
    // Their data folder, with what the tools would take up.
    const QString theirs = home.path("theirs");
    writeAll(theirs + "/mime/packages/x-other.xml",
             "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"application/x-other\"><glob pattern=\"*.other\"/></mime-type>\n</mime-info>\n");
    writeAll(theirs + "/applications/other.desktop",
             "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\nMimeType=application/x-other;\n");
    const QStringList before = tree(theirs);
    const QString link = home.path("home/") + c.link;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
    ASSERT_TRUE(test::plantLink(theirs + QString(c.link).mid(int(strlen(".local/share"))), link, c.owner));
    ProgramAt at(emptyProgram(home));
    test::FakeRegistry registry;
    const QString workingFolder = QDir::currentPath();
    AssociateSettingsFileType(".tmk", registry);
    EXPECT_EQ(QDir::currentPath(), workingFolder);  // the tools' folder is theirs alone
    EXPECT_TRUE(test::isLink(link));
    if (c.owner == 0) {
      EXPECT_TRUE(readAll(theirs + "/mime/mime.cache").size() > 0);
      EXPECT_TRUE(readAll(theirs + "/applications/mimeinfo.cache").contains("application/x-other=other.desktop;"));
    } else {
      EXPECT_EQ(tree(theirs), before);
    }
  }
}

// The settings documents are plain text: after the registration they are
// still offered to text editors.
TEST(DesktopRegistration, TextEditorsAreStillOffered) {
  DesktopHome home;
  writeAll(home.data("applications/some-editor.desktop"),
           "[Desktop Entry]\nType=Application\nName=Some Editor\nExec=/bin/true %f\nMimeType=text/plain;\n");
  // GLib lists only entries whose program is there.
  writeRecorder(home.path("Tidemarker"), home.path("record"));
  ProgramAt at(home.path("Tidemarker"));
  test::FakeRegistry registry;
  AssociateSettingsFileType(".tmk", registry);
  EXPECT_TRUE(
      readAll(home.data("mime/packages/x-tidemarker-settings.xml")).contains("<sub-class-of type=\"text/plain\"/>"));
  const QString doc = home.path("a.tmk");
  writeAll(doc, "DoDate=True\r\n");
  EXPECT_EQ(tool("xdg-mime", {"query", "filetype", doc}), kType);
  const QString apps = tool("gio", {"mime", kType});
  const QString registered = apps.section("Registered applications:", 1).section("Recommended applications:", 0, 0);
  EXPECT_TRUE(apps.startsWith(QString::fromUtf8("Default application for \u201c") + kType +
                              QString::fromUtf8("\u201d: tidemarker.desktop\n")))
      << qPrintable(apps);
  EXPECT_TRUE(registered.contains("\ttidemarker.desktop\n")) << qPrintable(apps);
  EXPECT_TRUE(registered.contains("\tsome-editor.desktop\n")) << qPrintable(apps);
}
