#include "prefs/core/EncodingUtils.h"

#include <QCryptographicHash>

#ifndef TIDE_SCRAMBLER_KEY
#define TIDE_SCRAMBLER_KEY ""
#endif

namespace tide::EncodingUtils {

QByteArray EncryptString(const QByteArray& data, const QByteArray& key) {
  const qsizetype n = data.size();
  if (n < 1) return {};
  constexpr qsizetype kBlock = 16;
  QByteArray buffer = data;
  buffer.append(QByteArray((kBlock - n % kBlock) % kBlock, '\0'));
  QByteArray k = QCryptographicHash::hash(key, QCryptographicHash::Md5);
  for (qsizetype block = 0; block < buffer.size(); block += kBlock) {
    // Each block gets the next digest of the chain, taken over the raw 16 bytes.
    k = QCryptographicHash::hash(k, QCryptographicHash::Md5);
    for (qsizetype i = 0; i < kBlock; ++i) buffer[block + i] = static_cast<char>(buffer[block + i] ^ k[i]);
  }
  buffer.truncate(n);
  return buffer;
}

}  // namespace tide::EncodingUtils

namespace tide {

namespace {
QByteArray& currentKey() {
  // Storing and reading must agree on exactly seven characters; anything else is no key.
  static QByteArray key = [] {
    const QByteArray k(TIDE_SCRAMBLER_KEY);
    return k.size() == 7 ? k : QByteArray();
  }();
  return key;
}
}  // namespace

QByteArray scramblerKey() { return currentKey(); }

QByteArray setScramblerKey(const QByteArray& key) {
  QByteArray previous = currentKey();
  currentKey() = key;
  return previous;
}

QString encodeStoredPassword(const QByteArray& plain, const QByteArray& key) {
  if (plain.isEmpty()) return {};
  const QByteArray base64 = EncodingUtils::EncryptString(plain, key).toBase64();
  QByteArray out;
  for (qsizetype at = 0; at < base64.size(); at += 76) {
    if (at > 0) out.append('\n');
    out.append(base64.mid(at, 76));
  }
  return QString::fromLatin1(out);
}

QByteArray decodeStoredPassword(const QString& stored, const QByteArray& key) {
  if (key.isEmpty()) return {};
  // The lenient decoder skips line breaks and anything else outside the alphabet.
  const QByteArray decoded = QByteArray::fromBase64(stored.toLatin1());
  return EncodingUtils::EncryptString(decoded, key);
}

}  // namespace tide
