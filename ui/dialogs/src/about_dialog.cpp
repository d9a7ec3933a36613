/*
 * Builds the About box: the program icon at 32 by 32 pixels beside a column holding the name, the
 * machine's physical memory and the free disk space where the program folder lies, above a single
 * OK button that accepts. The dialog carries the About help context, and the memory and disk
 * labels carry object names.
 */
#include "ui/dialogs/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "songmodel/name_list.h"
#include "ui/about_info.h"
#include "ui/dialogs/help_viewer.h"
#include "ui/draw/art.h"
#include "ui/help_map.h"

namespace qv {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About RI3.0"));
    setObjectName("AboutDialog");
    SetDialogHelpId(this, kDlgAbout);
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    auto* name = new QLabel(QStringLiteral("Quorvin 3.0"), this);
    auto* memory = new QLabel(QString::fromStdString(MemoryLine(PhysicalMemoryKb())), this);
    memory->setObjectName("MemoryLine");
    auto* disk = new QLabel(QString::fromStdString(DiskLine(DiskSpaceOf(g_szAppDir))), this);
    disk->setObjectName("DiskLine");
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(memory);
    text->addWidget(disk);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ok);
}

}  // namespace qv
