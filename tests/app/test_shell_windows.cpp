// The splash, About and help windows on offscreen windows, and the
// application's own menu commands that show them or open web pages.
#include "app/AboutWindow.h"
#include "app/App.h"
#include "app/WinMainInstance.h"
#include "app/StyledTextArea.h"
#include "app/WinSplash.h"
#include "app/core/BuildSettings.h"
#include "app/winHelp.h"
#include "controls/Resources.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MenuBar1.h"
#include "platform/Desktop.h"
#include "platform/core/Environment.h"
#include "platform/core/QuitSignals.h"
#include "prefs/winPrefs.h"
#include "support/TestApp.h"
#include "update/core/AboutModule.h"

#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace tide::test {
namespace {

// A program in a temporary folder, with or without its resources folder, and
// screens, web browser and update check under the test's control.
class ShellWindows : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    exe = tmp.path() + "/Tidemarker";
    env::Overrides o;
    o.executablePath = [this] { return exe; };
    program.emplace(o);
    desktop::Overrides d;
    d.availableScreenAreas = [] { return QList<QRect>{QRect(0, 0, 1280, 1024)}; };
    d.openUrl = [this](const QUrl& url) {
      opened << QString::fromUtf8(url.toEncoded());
      return true;
    };
    surroundings.emplace(d);
    resources::forgetAll();
    app = testApp();
    ASSERT_NE(app, nullptr);
    savedPrefs = *static_cast<AppPrefs*>(app);
  }
  void TearDown() override {
    delete AboutWindowIfOpen();
    delete winHelpIfOpen();
    delete winPrefsIfOpen();
    delete winMainIfOpen();
    resources::forgetAll();
    *static_cast<AppPrefs*>(app) = savedPrefs;
    surroundings.reset();
    program.reset();
  }

  QString resDir() const { return tmp.path() + "/Tidemarker Resources"; }
  // The resources folder with the two program icons in red and the given help text.
  void writeResources(const QByteArray& helpText) {
    ASSERT_TRUE(QDir().mkpath(resDir()));
    for (const auto& [name, size] : {std::pair{"SplashIcon", 128}, std::pair{"AboutIcon", 64}}) {
      QImage img(size, size, QImage::Format_ARGB32);
      img.fill(Qt::red);
      ASSERT_TRUE(img.save(resDir() + "/" + name + ".png", "PNG"));
    }
    QFile help(resDir() + "/Help Text.txt");
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write(helpText);
  }
  static QColor centreOf(QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2); }

  // The character format at the first occurrence of `text` in the field.
  static QTextCharFormat formatAt(QTextEdit* field, const QString& text) {
    QTextCursor found = field->document()->find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor c(field->document());
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
  }

  QTemporaryDir tmp;
  QString exe;
  std::optional<env::ScopedOverrides> program;
  std::optional<desktop::ScopedOverrides> surroundings;
  QStringList opened;
  TestApp* app = nullptr;
  AppPrefs savedPrefs;
};

TEST(SplashName, FitsFrom24DownTo12Points) {
  struct Case {
    const char* what;
    std::function<int(int)> measure;
    int expected;
    std::vector<int> tried;
  };
  const Case cases[] = {
      {"fits at once", [](int) { return 288; }, 24, {24}},
      {"exactly the label's width does not fit", [](int pt) { return pt == 24 ? 289 : 200; }, 23, {24, 23}},
      {"fits at 13", [](int pt) { return pt * 22; }, 13, {24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13}},
      {"never fits: 12, never smaller", [](int) { return 5000; }, 12, {24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> tried;
    const int size = WinSplash::FitNameSize(289, [&](int pt) {
      tried.push_back(pt);
      return c.measure(pt);
    });
    EXPECT_EQ(size, c.expected);
    EXPECT_EQ(tried, c.tried);
  }
}

TEST_F(ShellWindows, SplashLayoutsAndProgress) {
  writeResources("");
  WinSplash splash;
  EXPECT_TRUE(splash.isVisible());
  EXPECT_EQ(splash.size(), QSize(500, 200));
  EXPECT_FALSE(splash.testAttribute(Qt::WA_QuitOnClose));
  EXPECT_FALSE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));  // never above a question at start
  EXPECT_EQ(splash.StatAppName->text(), "Tidemarker");
  EXPECT_EQ(splash.StatAppName->font().pointSize(), 24);
  EXPECT_EQ(splash.StatAppVersion->text(),
            "Version " + AboutModule::VersionString(AboutModule::CurrentVersion(), true));
  EXPECT_EQ(splash.StatAppCopyright->text(), AboutModule::CopyrightString());
  EXPECT_EQ(centreOf(splash.cvSplashIcon), QColor(Qt::red));

  splash.Show(false);
  EXPECT_EQ(splash.StatAppName->y(), 35);
  EXPECT_EQ(splash.StatAppVersion->y(), 93);
  EXPECT_EQ(splash.StatAppCopyright->y(), 131);
  EXPECT_FALSE(splash.StatActivity->isVisible());
  EXPECT_FALSE(splash.pProgress->isVisible());

  splash.Show(true);
  EXPECT_EQ(splash.StatAppName->y(), 14);
  EXPECT_EQ(splash.StatAppVersion->y(), 68);
  EXPECT_EQ(splash.StatAppCopyright->y(), 104);
  EXPECT_FALSE(splash.StatActivity->isVisible());  // nothing below the notice until the first step
  EXPECT_FALSE(splash.pProgress->isVisible());

  struct Step {
    const char* text;
    int64_t value;
    int maximum = 0;
    int shown = 0;
  };
  const Step steps[] = {{.text = "Initializing...", .value = 10, .maximum = 100, .shown = 10},
                        {.text = "Waiting", .value = -1},
                        {.text = "Done", .value = 100, .maximum = 100, .shown = 100}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    splash.UpdateProgress(s.text, s.value);
    EXPECT_EQ(splash.StatActivity->text(), s.text);
    EXPECT_TRUE(splash.StatActivity->isVisible());
    EXPECT_TRUE(splash.pProgress->isVisible());
    EXPECT_EQ(splash.StatActivity->y(), 142);
    EXPECT_EQ(splash.pProgress->y(), 161);
    EXPECT_EQ(splash.pProgress->maximum(), s.maximum);  // 0: an indeterminate bar
    if (s.maximum > 0) {
      EXPECT_EQ(splash.pProgress->value(), s.shown);
    }
  }
}

TEST_F(ShellWindows, WithoutPicturesTheSplashAndAboutOpenWithoutIcons) {
  WinSplash splash;
  EXPECT_TRUE(splash.isVisible());
  EXPECT_EQ(centreOf(splash.cvSplashIcon), QColor(Qt::white));
  AboutWindow* about = AboutWindowInstance();
  about->Show(true);
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(centreOf(about->AppIconCanvas), QColor(Qt::white));
}

TEST_F(ShellWindows, AboutWithAndWithoutCredits) {
  writeResources("");
  struct Case {
    bool credits;
    int height;
    int copyrightTop;
  };
  for (const Case& c : {Case{true, 366, 280}, Case{false, 218, 132}, Case{true, 366, 280}}) {
    SCOPED_TRACE(c.credits);
    AboutWindow* about = AboutWindowInstance();
    about->Show(c.credits);
    EXPECT_EQ(about->windowTitle(), "About Tidemarker");
    EXPECT_EQ(about->height(), c.height);
    EXPECT_EQ(about->width(), 284);
    EXPECT_EQ(about->EditAppCredits->isVisible(), c.credits);
    EXPECT_EQ(about->StatAppCopyright->y(), c.copyrightTop);
    EXPECT_EQ(about->StatAppName->text(), "Tidemarker");
    EXPECT_EQ(about->StatAppVersion->text(),
              "Version " + AboutModule::VersionString(AboutModule::CurrentVersion(), true));
    EXPECT_EQ(about->StatAppCopyright->text(), AboutModule::CopyrightString());
  }
  AboutWindow* about = AboutWindowIfOpen();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(centreOf(about->AppIconCanvas), QColor(Qt::red));
  QTextEdit* credits = about->EditAppCredits;
  // Three bold headings at the field's 12 pt, the bodies plain at 10 pt, no tag left.
  for (const char* heading : {"Author:", "Tool Icons:", "Disclaimer:"}) {
    const QTextCharFormat f = formatAt(credits, heading);
    EXPECT_EQ(f.fontWeight(), QFont::Bold) << heading;
    EXPECT_EQ(f.fontPointSize(), 12) << heading;
  }
  const QTextCharFormat body = formatAt(credits, "WARRANTY");
  EXPECT_EQ(body.fontWeight(), QFont::Normal);
  EXPECT_EQ(body.fontPointSize(), 10);
  const QString shown = credits->toPlainText();
  EXPECT_FALSE(shown.contains('<'));
  EXPECT_EQ(shown.split('\n').size(), 12);
  EXPECT_TRUE(credits->textCursor().selectedText().isEmpty());
  EXPECT_EQ(credits->textCursor().position(), 0);
  // Addresses only from reserved example domains.
  for (const QString& word : shown.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
    if (word.contains('@') || word.contains("://")) {
      EXPECT_TRUE(word.contains(".example")) << word.toStdString();
    }

  // Every address is joined to what follows it with exactly one slash.
  EXPECT_TRUE(shown.contains(JoinAddress(WebsiteURL, "artwork/"))) << shown.toStdString();
  for (const QString& word : shown.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
    if (word.contains("://")) {
      EXPECT_FALSE(word.mid(word.indexOf("://") + 3).contains("//")) << word.toStdString();
      EXPECT_FALSE(word.contains(".exampleartwork")) << word.toStdString();
    }

  // Unstyled, the tags stay as written.
  about->SetCreditsFieldText("<b>x</b> &lt;", false);
  EXPECT_EQ(credits->toPlainText(), "<b>x</b> &lt;");
}

// Escape leaves the About window wherever the focus is in it, as Close Window
// does; Ctrl+W still closes it.
TEST_F(ShellWindows, EscapeAndCloseWindowLeaveTheAboutWindow) {
  writeResources("");
  struct Case {
    const char* what;
    bool inCredits;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  for (const Case& c : {Case{"Escape", false, Qt::Key_Escape, Qt::NoModifier},
                        Case{"Escape in the credits", true, Qt::Key_Escape, Qt::NoModifier},
                        Case{"Ctrl+W", false, Qt::Key_W, Qt::ControlModifier}}) {
    SCOPED_TRACE(c.what);
    AboutWindow* about = AboutWindowInstance();
    about->Show(true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    QWidget* target = about;
    if (c.inCredits) {
      about->EditAppCredits->setFocus();
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == about->EditAppCredits; }));
      target = about->EditAppCredits;
    }
    QPointer<AboutWindow> open(about);
    QTest::keyClick(target, c.key, c.modifiers);
    EXPECT_EQ(AboutWindowIfOpen(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull() || !open->isVisible(); }));
  }
}

TEST(WebAddress, JoinsWithExactlyOneSlash) {
  struct Case {
    const char* base;
    const char* path;
    const char* joined;
  };
  const Case cases[] = {
      {"https://www.orvanel.example", "artwork/", "https://www.orvanel.example/artwork/"},
      {"https://www.orvanel.example/", "artwork/", "https://www.orvanel.example/artwork/"},
      {"https://www.orvanel.example//", "/artwork/", "https://www.orvanel.example/artwork/"},
      {"http://127.0.0.1:8000/tools", "/artwork/", "http://127.0.0.1:8000/tools/artwork/"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinAddress(c.base, c.path), c.joined) << c.base << " + " << c.path;
}

// The name and version lines are as tall as their fonts need, the whole
// version text fits the label's width, and neither line reaches the control below.
TEST_F(ShellWindows, AboutTextLinesShowWhole) {
  writeResources("");
  for (bool credits : {true, false}) {
    SCOPED_TRACE(credits);
    AboutWindow* about = AboutWindowInstance();
    about->Show(credits);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    struct Line {
      QLabel* label;
      int below;  // top of the next control
    };
    for (const Line& l : {Line{about->StatAppName, about->StatAppVersion->y()}, Line{about->StatAppVersion, 132}}) {
      SCOPED_TRACE(l.label->objectName().toStdString());
      const QFontMetrics metrics(l.label->font());
      EXPECT_GE(l.label->height(), metrics.height());
      EXPECT_LE(metrics.horizontalAdvance(l.label->text()), l.label->width());
      EXPECT_LE(l.label->y() + l.label->height(), l.below);
      EXPECT_GE(l.label->font().pointSizeF(), 6);
    }
    EXPECT_EQ(about->StatAppVersion->y(), 112);
    EXPECT_EQ(about->StatAppVersion->font().pointSizeF(), 10);  // room enough at the system's resolution
    delete about;
  }
}

TEST_F(ShellWindows, HelpWindowRendersTheHelpTextAndRemembersItsBounds) {
  writeResources("<b>Title</b>\nplain <i>slanted</i> &lt;b&gt; <font size=\"18\">big</font size> <u>under</u>");
  app->Pref_WinHelp = WindowSettings{120, 100, 500, 450};
  ASSERT_TRUE(app->HelpHelp_Action());
  winHelp* help = winHelpIfOpen();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle(), "Help");
  EXPECT_EQ(help->geometry(), QRect(100, 120, 500, 450));
  // The field covers the window and reaches one pixel beyond each edge.
  EXPECT_EQ(help->HelpField->geometry(), QRect(-1, -1, 502, 452));
  EXPECT_TRUE(help->HelpField->isReadOnly());
  QTextEdit* field = help->HelpField;
  EXPECT_EQ(field->toPlainText(), "Title\nplain slanted <b> big under");
  EXPECT_EQ(formatAt(field, "Title").fontWeight(), QFont::Bold);
  EXPECT_EQ(formatAt(field, "plain").fontWeight(), QFont::Normal);
  EXPECT_TRUE(formatAt(field, "slanted").fontItalic());
  EXPECT_EQ(formatAt(field, "<b>").fontWeight(), QFont::Normal);
  EXPECT_EQ(formatAt(field, "big").fontPointSize(), 18);
  EXPECT_EQ(formatAt(field, "under").fontPointSize(), 12);
  EXPECT_TRUE(formatAt(field, "under").fontUnderline());
  EXPECT_EQ(field->textCursor().position(), 0);

  // A second Help command brings the same window forward.
  ASSERT_TRUE(app->HelpHelp_Action());
  EXPECT_EQ(winHelpIfOpen(), help);

  // Close Window with the help window in front closes it and stores its bounds, normal ones when maximised.
  help->setGeometry(QRect(60, 70, 420, 380));
  help->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(help));
  QPointer<winHelp> gone(help);
  EXPECT_TRUE(MenuBar1()->dispatch("FileCloseWindow"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
  EXPECT_EQ(app->Pref_WinHelp, (WindowSettings{70, 60, 420, 380}));
  ASSERT_TRUE(app->HelpHelp_Action());
  EXPECT_EQ(winHelpIfOpen()->geometry(), QRect(60, 70, 420, 380));
  winHelpIfOpen()->showMaximized();
  winHelpIfOpen()->close();
  EXPECT_EQ(app->Pref_WinHelp, (WindowSettings{70, 60, 420, 380}));
}

// Escape leaves the help window as Close Window does, with the focus in its
// text or on the window, and its bounds are kept.
TEST_F(ShellWindows, EscapeLeavesTheHelpWindow) {
  writeResources("Some help");
  for (bool inText : {true, false}) {
    SCOPED_TRACE(inText ? "in the text" : "on the window");
    app->Pref_WinHelp = WindowSettings{-1, -1, -1, -1};
    ASSERT_TRUE(app->HelpHelp_Action());
    winHelp* help = winHelpIfOpen();
    ASSERT_NE(help, nullptr);
    help->setGeometry(QRect(50, 60, 410, 390));
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    QWidget* target = help;
    if (inText) {
      help->HelpField->setFocus();
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == help->HelpField; }));
      target = help->HelpField;
    }
    QPointer<winHelp> open(help);
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(winHelpIfOpen(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull() || !open->isVisible(); }));
    EXPECT_EQ(app->Pref_WinHelp, (WindowSettings{60, 50, 410, 390}));
  }
}

TEST_F(ShellWindows, ApplicationMenuCommandsAreHandled) {
  // Each returns True, also when what it shows is open already.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    opened.clear();
    EXPECT_TRUE(app->AppleAbout_Action());
    ASSERT_NE(AboutWindowIfOpen(), nullptr);
    EXPECT_TRUE(AboutWindowIfOpen()->isVisible());
    EXPECT_TRUE(AboutWindowIfOpen()->EditAppCredits->isVisible());
    EXPECT_TRUE(app->HelpHelp_Action());
    ASSERT_NE(winHelpIfOpen(), nullptr);
    EXPECT_TRUE(winHelpIfOpen()->isVisible());
    EXPECT_TRUE(app->HelpDonate_Action());
    EXPECT_TRUE(app->HelpVisitWebsite_Action());
    EXPECT_EQ(opened, QStringList({QString::fromLatin1(DonationPageURL) +
                                       "?cmd=_donations&business=" + QString::fromLatin1(DonationAccount) +
                                       "&lc=US&item_name=Tidemarker%20Development&currency_code=USD",
                                   QString::fromLatin1(WebsiteURL)}));
    EXPECT_TRUE(app->FilePreferences_Action());
    winPrefs* prefs = winPrefsIfOpen();
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_EQ(prefs->parentWidget(), nullptr);  // on its own
  }
  // The About window is single: two commands, one window.
  int abouts = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<AboutWindow*>(w) && w->isVisible()) ++abouts;
  EXPECT_EQ(abouts, 1);
}

TEST_F(ShellWindows, PreferencesGoToTheMainWindowOnlyWhileItIsInFront) {
  winMain* main = winMainInstance();
  main->setGeometry(100, 80, 758, main->height());
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  EXPECT_TRUE(MenuBar1()->dispatch("FilePreferences"));
  winPrefs* prefs = winPrefsIfOpen();
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs->parentWidget(), main);
  EXPECT_EQ(prefs->windowModality(), Qt::WindowModal);
  EXPECT_EQ(prefs->geometry().topLeft(), QPoint(100 + (758 - 355) / 2, 110));
  prefs->reject();
  QPointer<winPrefs> gone(prefs);
  EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));

  ASSERT_TRUE(app->HelpHelp_Action());
  ASSERT_TRUE(QTest::qWaitForWindowActive(winHelpIfOpen()));
  EXPECT_TRUE(MenuBar1()->dispatch("FilePreferences"));
  prefs = winPrefsIfOpen();
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs->parentWidget(), nullptr);
  EXPECT_EQ(prefs->windowModality(), Qt::ApplicationModal);
}

// Help texts are shown whole, with their styles, over many pieces, and the
// program answers while they are built (a SIGTERM is handled meanwhile); a
// word or paragraph far longer than any of ordinary text is broken where a
// line may end, so that laying it out never costs its length per line. A
// help file of the size limit is taken; one over it shows a line that says so.
TEST_F(ShellWindows, LargeHelpTextsAreShownWholeWhileTheProgramAnswers) {
  const qint64 limit = 4 << 20;
  // Letters between two places where a line may end, and in a paragraph:
  // far more than ordinary text has, far fewer than the words below.
  constexpr qsizetype kLongestWord = 1024;
  constexpr qsizetype kLongestParagraph = 16 * 1024;
  struct Case {
    const char* name;
    std::function<QByteArray()> text;
    std::function<int(qsizetype)> sizeOfX;  // point size of the k-th "x", 0 for none shown
    bool bold;
  } cases[] = {
      {"one size per letter",
       [&] {
         QByteArray t;
         for (int i = 0; t.size() < 600'000; ++i) t += "<font size=\"" + QByteArray::number(1 + i % 50) + "\">x";
         return t;
       },
       [](qsizetype k) { return int(1 + k % 50); }, false},
      {"one bold word of a hundred thousand letters", [] { return QByteArray("<b>x</b>").repeated(100'000); },
       [](qsizetype) { return 12; }, true},
      {"over the size limit", [&] { return QByteArray(limit + 1, 'x'); }, [](qsizetype) { return 0; }, false},
  };
  // A SIGTERM the tests' caller left ignored would stay ignored.
  struct sigaction term {};
  if (::sigaction(SIGTERM, nullptr, &term) == 0 && term.sa_handler == SIG_IGN) ::signal(SIGTERM, SIG_DFL);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray text = c.text();
    writeResources(text);
    resources::forgetAll();
    ASSERT_TRUE(app->HelpHelp_Action());
    QTextEdit* field = winHelpIfOpen()->HelpField;
    if (c.sizeOfX(0) == 0) {
      EXPECT_FALSE(MarkupStillFilling(field));
      EXPECT_EQ(field->toPlainText(),
                "The help text is not shown: " + resDir() + "/Help Text.txt is larger than 4 MiB.");
      delete winHelpIfOpen();
      continue;
    }
    ASSERT_LE(text.size(), limit);
    // The text is still being built when the window is up, and one pass of the
    // event loop handles a signal meanwhile.
    EXPECT_TRUE(MarkupStillFilling(field));
    bool signalled = false;
    QuitSignals::install([&] { signalled = true; });
    ASSERT_EQ(::raise(SIGTERM), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(signalled);
    QuitSignals::install({});
    while (MarkupStillFilling(field)) QCoreApplication::processEvents();

    // Every letter is there, in its style; what was added only lets long
    // lines break, often enough.
    qsizetype k = 0;
    qsizetype word = 0, longestWord = 0, paragraph = 0, longestParagraph = 0;
    bool styled = true;
    for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next()) {
      word = paragraph = 0;
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        for (const QChar ch : f.text()) {
          ++paragraph;
          if (ch == QChar(0x200B)) {
            word = 0;
            continue;
          }
          styled = styled && ch == u'x' && f.charFormat().fontPointSize() == c.sizeOfX(k) &&
                   (f.charFormat().fontWeight() == QFont::Bold) == c.bold;
          ++k;
          longestWord = std::max(longestWord, ++word);
        }
      }
      longestParagraph = std::max(longestParagraph, paragraph);
    }
    EXPECT_TRUE(styled);
    EXPECT_EQ(k, text.count('x'));
    EXPECT_LE(longestWord, kLongestWord);
    EXPECT_LE(longestParagraph, kLongestParagraph);
    EXPECT_EQ(field->textCursor().position(), 0);
    EXPECT_FALSE(field->textCursor().hasSelection());
    EXPECT_EQ(field->verticalScrollBar()->value(), 0);
    delete winHelpIfOpen();
  }
  {
    // A help file of exactly the limit is shown: its first piece is there at
    // once, and the rest (not waited for) is on its way.
    SCOPED_TRACE("at the size limit");
    writeResources(QByteArray(limit, 'x'));
    resources::forgetAll();
    ASSERT_TRUE(app->HelpHelp_Action());
    QTextEdit* field = winHelpIfOpen()->HelpField;
    EXPECT_TRUE(MarkupStillFilling(field));
    EXPECT_TRUE(field->toPlainText().startsWith(QString(256, u'x')));
    delete winHelpIfOpen();
  }
  for (int number : {SIGTERM, SIGINT, SIGHUP}) ::signal(number, SIG_DFL);
}

}  // namespace
}  // namespace tide::test
