#pragma once
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>
#include <memory>
#include <vector>
#include "data/cds_row_io.h"
#include "foundation/progress_pace.h"

class TQnXMLSAXLoader;

// Turns the elements of a table or part file into field definitions and
// records of the loader's data set, whichever reader found them.
class TQnContentHandler
{
public:
    // quiet: a file found damaged raises without a word in the log (the
    // narrow reader's run; the general reader then says it).
    explicit TQnContentHandler(TQnXMLSAXLoader& loader, bool quiet = false);

    // An element's start: its name, attributes, the line it starts on and the
    // offset (in characters) just past its tag.
    void startElement(QStringView name, const QXmlStreamAttributes& attrs, qint64 line, qint64 offsetAfter);
    void endElement(QStringView name);

    // Whether a "record" element now adds a record.
    bool takesRecords() const;
    // A record value by value: begin, one value per column in column order
    // (an empty view for an absent attribute), end; discard after a failure.
    // beginRecord is false, with no record begun, without a data set.
    bool beginRecord();
    void recordValue(int column, QStringView value);
    void endRecord();
    void discardRecord();
    // The attribute names of the columns, valid from beginRecord on.
    const std::vector<QString>& attributeNames() const { return m_attrNames; }
    // By column, from beginRecord on: whether an absent attribute gives the
    // value anything (else the new record's null stays, and it may be skipped).
    const std::vector<char>& absentGivesValue() const { return m_absentGivesValue; }

private:
    void addField(const QXmlStreamAttributes& attrs);
    void addRecord(const QXmlStreamAttributes& attrs);
    void prepareRecordFields();
    void checkAnnouncedRecords(qint64 offsetAfter);

    TQnXMLSAXLoader& m_loader;
    bool m_quiet = false;
    int m_recordsDue = 0;   // what this file holds by its data element, within its size
    bool m_inTable = false;
    bool m_inFields = false;
    bool m_fieldsRead = false;
    bool m_inData = false;
    bool m_blobBase64 = false;
    std::unique_ptr<TQnCDSRowWriter> m_rows;
    std::vector<QString> m_attrNames;
    std::vector<char> m_absentGivesValue;
    QString m_progressMessage;
    TProgressPace m_pace;
};
