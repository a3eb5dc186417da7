// The two document file types, built once at start-up and registered once.
#include "setup/core/FileTypes1.h"

#include <gtest/gtest.h>

namespace tide::test {
namespace {

TEST(FileTypes, BothRecordsBuiltAndRegisteredOnce) {
  // The test program's start-up has built them, as the real start-up does.
  const FileType* any = FileTypes1::Any();
  const FileType* settings = FileTypes1::TidemarkerSettings();
  ASSERT_NE(any, nullptr);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(FileTypes1::pAllFileTypes(), (QList<const FileType*>{any, settings}));

  struct Row {
    const FileType* type;
    const char *name, *extensions, *macType, *macCreator, *filter;
  };
  const Row rows[] = {
      {any, "special/any", "", "????", "????", "special/any (*)"},
      {settings, "Tidemarker Settings", ".tmk", "TEXT", "qvTM", "Tidemarker Settings (*.tmk)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.type->Name, r.name);
    EXPECT_EQ(r.type->Extensions, r.extensions);
    EXPECT_EQ(r.type->MacType, r.macType);
    EXPECT_EQ(r.type->MacCreator, r.macCreator);
    EXPECT_EQ(r.type->MimeType, "");
    EXPECT_EQ(r.type->ConformsTo, "");
    EXPECT_TRUE(r.type->Imported);
    EXPECT_EQ(r.type->nameFilter(), r.filter);
    // The text form is the name, every time; registration happens once.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.type->text(), r.name);
    EXPECT_EQ(KnownFileTypes::find(r.name), r.type);
  }
  EXPECT_EQ(KnownFileTypes::all(), (QList<const FileType*>{any, settings}));
  EXPECT_EQ(KnownFileTypes::find("tidemarker settings"), settings);
  EXPECT_EQ(KnownFileTypes::find("Tidemarker"), nullptr);

  // Start-up builds them once: a second call changes nothing.
  FileTypes1::Initialize();
  EXPECT_EQ(FileTypes1::Any(), any);
  EXPECT_EQ(FileTypes1::TidemarkerSettings(), settings);
  EXPECT_EQ(FileTypes1::pAllFileTypes().size(), 2);
  EXPECT_EQ(KnownFileTypes::all().size(), 2);
}

}  // namespace
}  // namespace tide::test
