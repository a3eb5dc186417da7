#pragma once
// Names and paths set into the program's own words. A name may hold letters
// of a right-to-left script or the invisible controls that turn text around
// (U+202E, RIGHT-TO-LEFT OVERRIDE, makes "gpj.exe" look like "exe.jpg"); laid
// out as part of a sentence, either reorders the words around it and can
// give a whole line right-to-left direction. Isolated, the name takes its
// own direction from its first letter and shows as it shows on its own,
// while the words around it keep their order and the line its direction.
//
// A name is the name on disk, every character of it. One that holds a line
// break or another control character (which would split the line, or show
// as nothing or as a blank) is written the way the shell quotes it,
// $'line1\nline2.txt': one line, the break readable where it is, and pasted
// into a shell it names the file. So is a name that starts with $' itself,
// so the quoted form never stands for two names.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tide {

// The name as it is set into the program's words: between FIRST STRONG
// ISOLATE (U+2068) and POP DIRECTIONAL ISOLATE (U+2069), quoted when it
// must be (see above). Nothing the name holds reaches past that end, and
// none of its characters is dropped: each closing U+2069 of its own that
// closes nothing it opened gets an isolate of ours opened before it to close,
// and an isolate it leaves open is closed before the end (an embedding or
// override left open ends there too). In the quoted form each line of the
// name is isolated on its own, as a line break ends every isolate on disk,
// and each escape (\n, \t, \\, \') reads left to right as one. An empty name
// stays empty.
QString isolated(QStringView name);

// Lines that keep their names apart from their words, so what is shown and
// what is copied are both made from the one text (the error log's lines):
// UTF-8 with each name between two bytes that UTF-8 never holds. Shown, each
// name is isolated(); copied, it is the name again (its quoted form where it
// is shown quoted), without a mark that only showing it added. A line with
// no name marked in it is shown and copied as it is.
//
// Appends the name (UTF-8; a sequence that is not UTF-8 is replaced, as
// decoding it would) marked to `line`.
void appendMarkedName(QByteArray& line, QByteArrayView utf8);
void appendMarkedName(QByteArray& line, QStringView name);
// The line as shown.
QString shownLine(QByteArrayView line);
// What copying the characters [from, to) of the shown line (to < 0: to its
// end) gives.
QString copiedLine(QByteArrayView line, qsizetype from = 0, qsizetype to = -1);

}  // namespace tide
