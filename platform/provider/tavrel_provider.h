#pragma once
#include <QString>
#include "platform/core/error.h"
#include "platform/provider/data_packet.h"

// A failure reported by a data provider or by creating one (the message is
// the provider's or the system's text).
VESK_DECLARE_ERROR(EOleSysError, EQnError)

// The interface of a Tavrel data provider: an outside component that opens
// data of its own and hands it over as data packets. Its 25 methods, in this
// order, are the provider's whole contract; every method raises EOleSysError
// when the provider reports a failure. What the settings, the source kind and
// the lists mean is the provider's business.
class IQnTavrelProvider
{
public:
    virtual ~IQnTavrelProvider() = default;

    virtual QString getConnectionSettings() = 0;                      // 1
    virtual void setConnectionSettings(const QString& text) = 0;      // 2
    virtual QString getSourceSettings() = 0;                          // 3
    virtual void setSourceSettings(const QString& text) = 0;          // 4
    virtual QString getOptions() = 0;                                 // 5
    virtual void setOptions(const QString& text) = 0;                 // 6
    // Lines of the objects the settings give access to.
    virtual QString getObjectList() = 0;                              // 7
    virtual QString getCommandText() = 0;                             // 8
    virtual void setCommandText(const QString& text) = 0;             // 9
    virtual QString getInfoText() = 0;                                // 10
    // Runs the command text.
    virtual void execute() = 0;                                       // 11
    virtual void close() = 0;                                         // 12
    // The data of the open source.
    virtual TDataPacket getDataPacket() = 0;                          // 13
    virtual void open() = 0;                                          // 14
    virtual void setText(const QString& text) = 0;                    // 15
    // Applies a change packet; maxErrors -1 means no limit. The number of
    // changes the provider could not apply.
    virtual int applyUpdates(const TDataPacket& delta, int maxErrors) = 0;   // 16
    virtual QString getTableList() = 0;                               // 17
    // Lines for the connection settings sent before (method 2).
    virtual QString getFieldList() = 0;                               // 18
    virtual QString getParams() = 0;                                  // 19
    virtual void setParams(const QString& text) = 0;                  // 20
    virtual int getSourceKind() = 0;                                  // 21
    virtual void setSourceKind(int kind) = 0;                         // 22
    virtual QString getSourceList() = 0;                              // 23
    virtual bool isOpen() = 0;                                        // 24
    // The record the next change packet is about, as a packet of one record.
    virtual void setCurrentRecord(const TDataPacket& record) = 0;     // 25
};
