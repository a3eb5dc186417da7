#pragma once
// Names and paths set into the program's own words. A name may hold letters
// of a right-to-left script or the invisible controls that turn text around
// (U+202E, RIGHT-TO-LEFT OVERRIDE, makes "gpj.exe" look like "exe.jpg"); laid
// out as part of a sentence, either reorders the words around it and can
// give a whole line right-to-left direction. Isolated, the name takes its
// own direction from its first letter and shows as it shows on its own,
// while the words around it keep their order and the line its direction.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tide {

// The name between FIRST STRONG ISOLATE (U+2068) and POP DIRECTIONAL ISOLATE
// (U+2069). What the name holds cannot reach past that end: a closing
// U+2069 of its own that closes nothing it opened is left out (it would end
// the isolation early), and an isolate it opens and leaves open is closed
// before the end; an embedding or override it leaves open ends there too.
// A line break ends every isolation, so a name that holds one is isolated
// line by line. An empty name stays empty.
QString isolated(QStringView name);
// The same for UTF-8 text, appended to `out`; valid UTF-8 in, valid UTF-8 out.
void appendIsolated(QByteArray& out, QByteArrayView utf8);

// The characters [from, to) of `text` (to < 0: its end) without the marks
// isolated() puts around a name: each FIRST STRONG ISOLATE outside any other
// isolate and the mark that closes it. What is copied out of the program's
// text is the text without them, so a name or path pasted elsewhere is the
// one on disk. A name whose own controls had to be mended above is copied as
// it was shown.
QString withoutIsolation(QStringView text, qsizetype from = 0, qsizetype to = -1);

}  // namespace tide
