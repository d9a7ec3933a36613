#pragma once
// The Filter's two small dialogs: "Edit value" (one number within limits) and "Add Controller"
// (a controller number not yet listed and its value).
#include <QDialog>

#include <array>

#include "tools/filter.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qv {

class CNameList;
class IMessageSink;

class CEditValueDlg : public QDialog {
    Q_OBJECT
public:
    CEditValueDlg(const tools::ValueLimits& limits, int value, IMessageSink* messages, QWidget* parent = nullptr);
    int Value() const { return m_nValue; }
    QLineEdit* Edit() const { return m_pEdit; }

public slots:
    void accept() override;

private:
    tools::ValueLimits m_limits;
    int m_nValue;
    IMessageSink* m_pMessages;
    QLineEdit* m_pEdit;
};

class CAddControllerDlg : public QDialog {
    Q_OBJECT
public:
    // available[n]: controller n has no row yet.
    CAddControllerDlg(const std::array<bool, 128>& available, const CNameList* names, IMessageSink* messages,
                      QWidget* parent = nullptr);
    // The controller and its value, or controller -1 for nothing.
    int Controller() const { return m_nController; }
    int Value() const { return m_nValue; }
    QComboBox* Combo() const { return m_pCombo; }
    QLineEdit* Edit() const { return m_pEdit; }

public slots:
    void accept() override;

private:
    int m_nController = -1;
    int m_nValue = 0;
    IMessageSink* m_pMessages;
    QComboBox* m_pCombo;
    QLineEdit* m_pEdit;
};

// A signed decimal number, the whole text; false for anything else.
bool ParseSigned(const QString& text, int* value);

}  // namespace qv
