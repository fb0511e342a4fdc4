#pragma once
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include "foundation/key_code_hook.h"
#include "foundation/qn_types.h"
#include "platform/dataset/data_source.h"

class QToolButton;
class TField;
class TQnDateDialog;

// What the choose button of a data-aware combo edit does.
enum class TDBEditType { etSimple, etComplex, etDate, etFile, etCalculator };

class TQnDBEditBinding;

// A line edit bound to one field of a data source: shows the field's value in
// its display format, and while the edit has the focus in its edit form
// (the form it is typed in). The first typed change puts the data set into edit state; the typed text
// stays in the edit and is written into the field when the edit is left, on
// Enter, or when the record is posted. A value the field refuses is reported
// then, and the edit keeps the text.
class TQnDBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TQnDBEdit(QWidget* parent = nullptr);
    ~TQnDBEdit() override;

    TDataSource* dataSource() const;
    void setDataSource(TDataSource* source);
    QString dataField() const;
    void setDataField(const QString& name);
    // The bound field; nullptr when there is none (no source, closed, unknown name).
    TField* field() const;
    bool dataReadOnly() const;
    void setDataReadOnly(bool value);
    // Shows the field's current text (dropping typed text not yet written).
    void refreshFromField();
    // True while typed text waits to be written into the field.
    bool pending() const;
    // True while the edit swaps the field's value between its display and
    // edit forms: a change of text that is no change of value.
    bool reformatting() const;
    // Writes the typed text into the field; raises when the field refuses
    // it, and the text then stays pending. Nothing when no text is pending.
    void updateRecord();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TQnDBEditBinding* m_binding;
};

// The fast-choice list: reports when its drop-down closes.
class TQnFastChoiceList : public QComboBox
{
    Q_OBJECT
public:
    explicit TQnFastChoiceList(QWidget* parent = nullptr);
    void setOnCloseUp(std::function<void()> handler) { m_onCloseUp = std::move(handler); }
    void setOnDropDown(std::function<void()> handler) { m_onDropDown = std::move(handler); }
    void showPopup() override;
    void hidePopup() override;

private:
    std::function<void()> m_onCloseUp;
    std::function<void()> m_onDropDown;
};

// The data-aware combo edit of the record and filter dialogs: a data edit
// with a choose button (date, file, calculator or the owner's OnExecute) and
// a fast-choice drop list that its owner fills.
class TQnDBComboEdit : public QFrame
{
    Q_OBJECT
public:
    explicit TQnDBComboEdit(QWidget* parent = nullptr);

    TQnDBEdit* dbEdit() const { return m_edit; }
    QToolButton* button() const { return m_button; }
    TQnFastChoiceList* dropList() const { return m_list; }
    const QStringList& keyCodes() const { return m_keyCodes; }

    TDataSource* dataSource() const;
    void setDataSource(TDataSource* source);
    QString dataField() const;
    void setDataField(const QString& name);
    TDBEditType editType() const { return m_type; }
    void setEditType(TDBEditType type);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool value);
    QColor color() const;
    void setColor(const QColor& colour);
    bool useTime() const { return m_useTime; }
    void setUseTime(bool value) { m_useTime = value; }
    bool fastChoose() const { return m_fastChoose; }
    void setFastChoose(bool value) { m_fastChoose = value; }
    bool prepared() const { return m_prepared; }
    void setPrepared(bool value);

    void setOnExecute(std::function<void()> handler) { m_onExecute = std::move(handler); }
    void setOnFillDropList(TFillDropListEvent handler) { m_onFillDropList = std::move(handler); }
    void setOnApplyKeyCode(TApplyKeyCodeEvent handler) { m_onApplyKeyCode = std::move(handler); }
    // The program-wide applier used by controls without their own (the same
    // as SetDefaultApplyKeyCode of foundation/key_code_hook.h).
    static void setDefaultApplyKeyCode(TApplyKeyCodeEvent handler);

    // The choose action; failures are shown.
    void choose();
    // Opens the fast-choice list with text (the caret after it).
    void openDropList(const QString& text);
    // Closes the list and gives the focus back to the data edit.
    void closeDropList();
    // Fills the list through OnFillDropList.
    void fillDropList();
    // Applies key code i to the record (nothing when i is out of range).
    void applyKeyCode(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void doChoose();
    void refit();

    TQnDBEdit* m_edit;
    QToolButton* m_button;
    TQnFastChoiceList* m_list;
    QStringList m_keyCodes;
    TQnDateDialog* m_dateDialog = nullptr;
    TDBEditType m_type = TDBEditType::etSimple;
    bool m_readOnly = false;
    bool m_useTime = false;
    bool m_fastChoose = false;
    bool m_prepared = false;
    bool m_closing = false;
    std::function<void()> m_onExecute;
    TFillDropListEvent m_onFillDropList;
    TApplyKeyCodeEvent m_onApplyKeyCode;
};
