#pragma once
#include <QByteArray>
#include <QIODevice>
#include <utility>

// Reads a device in blocks and gives each line to onLine as bytes (start and
// length), so a large text is never held whole beside what its reader keeps.
// A CR or a LF ends a line (a CR LF gives an empty line between them); the
// text after the last line end comes last, also when it is empty. onBlock
// sees each block before its lines. A false from either stops the reading,
// and the answer is false.
template <typename OnBlock, typename OnLine>
bool ForEachByteLine(QIODevice& in, OnBlock onBlock, OnLine onLine)
{
    constexpr qint64 kBlock = 1 << 20;
    QByteArray block(kBlock, Qt::Uninitialized);
    QByteArray carry;   // the start of a line the last block cut
    for (qint64 got; (got = in.read(block.data(), kBlock)) > 0;) {
        const char* p = block.constData();
        const char* const end = p + got;
        if (!onBlock(p, qsizetype(got)))
            return false;
        while (p < end) {
            const char* stop = p;
            while (stop < end && *stop != '\r' && *stop != '\n')
                ++stop;
            if (stop == end) {
                carry.append(p, stop - p);
                break;
            }
            bool goOn = true;
            if (carry.isEmpty()) {
                goOn = onLine(p, qsizetype(stop - p));
            } else {
                carry.append(p, stop - p);
                const QByteArray line = std::exchange(carry, QByteArray());
                goOn = onLine(line.constData(), line.size());
            }
            if (!goOn)
                return false;
            p = stop + 1;
        }
    }
    return onLine(carry.constData(), carry.size());
}
