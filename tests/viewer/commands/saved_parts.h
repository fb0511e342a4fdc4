#pragma once
// The parts of a saved document, as a test compares two saves of it: what a
// document saved, opened and saved again with no change holds must be what
// it held, byte for byte.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace saved_parts {

// Every entry of the document's archive: name -> bytes. Left out is what
// each save takes from the session rather than the document: in the
// document's settings the date and time of the save and the window's state,
// the variables' values and whether each was set (never read back), the
// value each link last computed from its master's current record or its
// variable.
QMap<QString, QByteArray> partsOf(const QString& documentPath);

// One line for each part that differs: the part and its first line that does.
QStringList differences(const QMap<QString, QByteArray>& first, const QMap<QString, QByteArray>& second);

} // namespace saved_parts
