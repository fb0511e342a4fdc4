#pragma once
#include <QFrame>
#include <functional>
#include "foundation/calculator_engine.h"

class QLabel;
class QPushButton;

// The pop-up calculator: a borderless window that closes when it loses the
// focus and frees itself when closed. "Ok" on a shown result hands the display
// text to the result handler.
class TfrmCalculator : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmCalculator(QWidget* parent = nullptr);

    void setResultHandler(std::function<void(const QString&)> handler) { m_onResult = std::move(handler); }
    // Presses one key by its caption (what the buttons and the keyboard do).
    void press(const QString& key);
    // Opens just below the control, aligned to its right edge.
    void popupBelow(QWidget* control);

    const TCalculatorEngine& engine() const { return m_engine; }
    QString displayText() const;
    QString modeText() const;
    QPushButton* okButton() const { return m_ok; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    TCalculatorEngine m_engine;
    QLabel* m_display;
    QLabel* m_mode;
    QPushButton* m_ok;
    std::function<void(const QString&)> m_onResult;
};
