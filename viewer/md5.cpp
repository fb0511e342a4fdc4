/*
 * Hashes the text's CP1251 bytes with MD5 and returns the digest as upper-case hex.
 */
#include "viewer/md5.h"

#include <QCryptographicHash>

#include "platform/text/cp1251.h"

QString MD5String(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(toCp1251(text), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper());
}
