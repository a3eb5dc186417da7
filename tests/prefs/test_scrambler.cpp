// The scrambler of the proxy password in older preferences files.
#include "prefs/core/EncodingUtils.h"

#include <QStringList>
#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace tide;

namespace {
const QByteArray kKey = "Kx7!pQ2";
}

TEST(Scrambler, RoundTripsAndKeepsLength) {
  for (int n : {0, 1, 15, 16, 17, 32, 57, 58, 200}) {
    SCOPED_TRACE(n);
    QByteArray plain;
    for (int i = 0; i < n; ++i) plain.append(static_cast<char>((i * 37 + 11) % 256));
    const QByteArray scrambled = EncodingUtils::EncryptString(plain, kKey);
    EXPECT_EQ(scrambled.size(), n);
    if (n > 0) {
      EXPECT_NE(scrambled, plain);
    }
    EXPECT_EQ(EncodingUtils::EncryptString(scrambled, kKey), plain);

    const QString stored = encodeStoredPassword(plain, kKey);
    // Base64 in lines of 76 characters: longer than one line from 58 bytes on.
    const QStringList lines = stored.split('\n');
    for (const QString& line : lines) EXPECT_LE(line.size(), 76);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 76);
    EXPECT_EQ(lines.size() > 1, n >= 58);
    EXPECT_EQ(decodeStoredPassword(stored, kKey), plain);
    // Line breaks of any kind between the lines are skipped.
    QString crlf = stored;
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(decodeStoredPassword(crlf, kKey), plain);
  }
  EXPECT_EQ(encodeStoredPassword("", kKey), "");
}

TEST(Scrambler, KnownVectorsAndKeys) {
  // Computed independently: MD5 chain of the key, XORed block by block.
  EXPECT_EQ(EncodingUtils::EncryptString("hunter2", kKey).toHex(), "894ba2a1c09fcb");
  EXPECT_EQ(encodeStoredPassword("correct horse battery staple", kKey), "glG+p8COjaBmVMJwzlZocUdPNjAdunY3I5d/Wg==");

  // 32 equal bytes: the two blocks get different digests of the chain.
  const QByteArray same(32, 'a');
  const QByteArray s = EncodingUtils::EncryptString(same, kKey);
  EXPECT_NE(s.left(16), s.mid(16));
  EXPECT_NE(EncodingUtils::EncryptString(s, "Other12"), same);

  // Not Base64: whatever the decoder makes of it, no failure.
  EXPECT_NO_FATAL_FAILURE(decodeStoredPassword(QString::fromUtf8("@@not base64 ☂!!"), kKey));
  // Without a key nothing can be unscrambled.
  EXPECT_EQ(decodeStoredPassword(encodeStoredPassword("secret", kKey), QByteArray()), QByteArray());

  // The build's key is seven characters or none; it can be replaced.
  EXPECT_TRUE(scramblerKey().isEmpty() || scramblerKey().size() == 7);
  const QByteArray build = scramblerKey();
  {
    ScopedScramblerKey replaced(kKey);
    EXPECT_EQ(replaced.previous(), build);
    EXPECT_EQ(scramblerKey(), kKey);
  }
  EXPECT_EQ(scramblerKey(), build);
}
