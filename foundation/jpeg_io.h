#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG pictures through libjpeg.

// Decodes JPEG bytes; raises EQnError with the library's message when they
// are no JPEG picture.
QImage decodeJpeg(const QByteArray& bytes);

// Encodes a picture as baseline JPEG of a quality from 0 to 100 (clamped).
QByteArray encodeJpeg(const QImage& image, int quality);
