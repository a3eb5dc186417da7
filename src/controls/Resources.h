#pragma once
// The program's pictures and help text, read from the resources folder beside
// the executable ("<executable name> Resources", else "Resources") the first
// time something asks for them.
//
// A picture is kept once it has loaded. While its files are missing the
// accessor gives a null picture and tries the disk again at most once a second
// (on the injectable clock), so a list painting thousands of rows never reads
// the disk per row. The help text is read once per run.
//
// Main thread only.
#include "controls/Picture.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;

namespace tide {

namespace resources {
// The folder the resources are read from (it need not exist).
QString folderPath();
// Reads "name.png", "name@2x.png" and "name@3x.png" from `folder` into one
// picture; a missing 1x file is made from the next larger one, so the
// picture's own size is always its 1x size. None when no file could be read.
Picture loadPicture(const QString& folder, const QString& name);
// The representation that suits a display scale, tagged with its pixel ratio
// so that drawing it covers the picture's own size; null for none.
QPixmap pixmapFor(const Picture& picture, qreal devicePixelRatio);
// Draws the picture at its own size with its top-left corner at `topLeft`; nothing for none.
void draw(QPainter* painter, const Picture& picture, const QPoint& topLeft);
// A picture by file name stem, cached as described above.
const Picture& picture(const QString& name);
// Forgets every cached picture and the help text (tests).
void forgetAll();
}  // namespace resources

// The help text ("Help Text.txt"), read once; empty when it could not be read.
QString HelpText();
// Where the help text is read from.
QString HelpTextPath();
// The help file is there but larger than MaxHelpTextBytes(), so HelpText() is empty.
bool HelpTextTooLarge();
qint64 MaxHelpTextBytes();

// The program's own picture for its windows' title bars, taskbar buttons and
// switchers: every size of the About and splash icons, the About icon's where
// both have one. None without the pictures.
QIcon ProgramIcon();

const Picture& AboutIcon();
const Picture& SplashIcon();
const Picture& calendar_edit();
const Picture& folder_add();
const Picture& page_white_add();
const Picture& cross();
const Picture& folder();
const Picture& folder_alias();
const Picture& page_white();
const Picture& page_white_alias();

}  // namespace tide
