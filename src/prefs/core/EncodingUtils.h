#pragma once
// The scrambler that older versions used for the proxy password in the
// preferences file, and the stored form built on it (Base64 in lines of 76
// characters). New files never hold a scrambled password: it lives in the
// operating system's credential store; this is kept to read old files.
#include "platform/core/ScopedSetting.h"
#include <QByteArray>
#include <QString>

namespace tide::EncodingUtils {

// XORs data block by block with a chain of MD5 digests of the key; the same
// call scrambles and unscrambles. The result has exactly the length of data.
QByteArray EncryptString(const QByteArray& data, const QByteArray& key);

}  // namespace tide::EncodingUtils

namespace tide {

// The build's 7-character scrambler key (build setting TIDE_SCRAMBLER_KEY);
// empty when the build has none, and then old scrambled values cannot be read.
QByteArray scramblerKey();
// Replaces the build's key (tests, or an installation that keeps its own);
// returns the key in force before.
QByteArray setScramblerKey(const QByteArray& key);
// Another key for as long as it lives (tests).
using ScopedScramblerKey = ScopedSetting<QByteArray, &setScramblerKey>;

// Stored form of a password: Base64 of the scrambled bytes, broken into lines
// of 76 characters joined by LF; the empty password gives the empty text.
QString encodeStoredPassword(const QByteArray& plain, const QByteArray& key);
// Reverse of encodeStoredPassword. Line breaks are skipped and characters
// outside the Base64 alphabet are dropped without complaint. With an empty key
// nothing can be unscrambled: the result is empty.
QByteArray decodeStoredPassword(const QString& stored, const QByteArray& key);

}  // namespace tide
