#pragma once
// The About box: the program's icon and name, the machine's memory and the free space where the
// program lives.
#include <QDialog>

namespace qv {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace qv
