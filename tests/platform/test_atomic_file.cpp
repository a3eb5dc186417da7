#include "platform/core/AtomicFile.h"
#include "support/TinyVolume.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

using namespace tide;

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(AtomicFile, WritesReplacesAndMakesItsFolder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a/b/doc.txt");
  int err = -1;
  EXPECT_FALSE(writeFileAtomically(path, "one", err));  // the folder is not made unless asked
  EXPECT_EQ(err, ENOENT);
  ASSERT_TRUE(writeFileAtomically(path, "one", err, {.makeFolder = true}));
  EXPECT_EQ(err, 0);
  ASSERT_TRUE(writeFileAtomically(path, "two", err, {.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner}));
  EXPECT_EQ(readAll(path), "two");
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(entries(dir.filePath("a/b")), QStringList{"doc.txt"});
}

// The write that fails for want of space must leave the previous file whole:
// Qt's save file only learns of a full disk when its buffer is flushed.
TEST(AtomicFile, FullVolumeKeepsThePreviousFile) {
  test::TinyVolume volume;
  if (!volume.ready()) GTEST_SKIP() << qPrintable(volume.why());
  const QString path = volume.file("doc.txt");
  int err = 0;
  ASSERT_TRUE(writeFileAtomically(path, "previous contents", err));
  volume.fill();
  // Smaller than Qt's write buffer, so nothing reaches the disk before flush().
  for (const qsizetype size : {qsizetype(100), qsizetype(200000)}) {
    EXPECT_FALSE(writeFileAtomically(path, QByteArray(size, 'n'), err)) << size;
    EXPECT_EQ(err, ENOSPC) << size;
    EXPECT_EQ(readAll(path), "previous contents") << size;
    EXPECT_EQ(entries(volume.path()), (QStringList{".filler", "doc.txt"})) << size;  // no temporary left
  }
}
