/*
 * Provides the shared frame for modal tool dialogs. It supplies a button row with a status lamp,
 * Auto, Apply, OK, Cancel and Help, a timer for automatic application, and a helper that swaps a
 * placeholder widget for a gradient button. Launch binds a dialog to a document and runs RunModal.
 * RunModal calls OnInitDialog, which opens the frame, runs the subclass's InitTool and creates the
 * lamp before exec; if that fails, OnDestroy runs and Rejected is returned. OK and Cancel close
 * only when OnOK or OnCancel agree, and done runs OnDestroy before closing.
 */
#include "tools/dialogs/tool_dialog.h"


#include <QCheckBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>

#include "document/doc.h"
#include "resources/strings.h"
#include "ui/controls/gradient_button.h"
#include "ui/controls/shared_drawing.h"
#include "ui/controls/status_lamp.h"
#include "ui/dialogs/help_viewer.h"

namespace qv {

namespace {

constexpr int kLampPlaceSize = 21;

QString IdName(int id) { return QString::number(id); }

}  // namespace

CGradientPainter* SharedPainter(int i) {
    // Returns null when the gradient table is missing or the index is out of range.
    return g_pGradients && i >= 0 && i < kGradientCount ? &(*g_pGradients)[size_t(i)] : nullptr;
}

bool SubclassGradientButton(QWidget* dialog, CGradientButton& button, int id, int mode, CGradientPainter* p0,
                            CGradientPainter* p1, CGradientPainter* p2) {
    QWidget* item = dialog ? dialog->findChild<QWidget*>(IdName(id)) : nullptr;
    // A second call with the same id finds the button itself and returns false.
    if (!item || item == &button) return false;
    QWidget* parent = item->parentWidget();
    button.setParent(parent);
    button.setObjectName(IdName(id));
    button.setGeometry(item->geometry());
    // The button has no size of its own: it keeps at least the room the item asked for.
    QSize least = item->minimumSize();
    // A placeholder with no minimum width but a size hint of 80 pixels leaves the button at least
    // 80 pixels wide.
    if (least.width() <= 0) least.setWidth(item->sizeHint().width());
    if (least.height() <= 0) least.setHeight(item->sizeHint().height());
    button.setMaximumSize(item->maximumSize());
    button.setMinimumSize(least.boundedTo(item->maximumSize()));
    button.setSizePolicy(item->sizePolicy());
    button.setEnabled(item->isEnabled());
    button.setToolTip(item->toolTip());
    if (auto* b = qobject_cast<QAbstractButton*>(item)) {
        button.setText(b->text());
        if (b->isCheckable()) button.setChecked(b->isChecked());
    }
    // replaceWidget returns the removed layout item, which is deleted here; the button takes the
    // placeholder's place in the layout.
    if (parent && parent->layout()) delete parent->layout()->replaceWidget(item, &button, Qt::FindChildrenRecursively);
    button.stackUnder(item);
    // An item not yet shown is hidden too; only one hidden on purpose keeps the button hidden.
    if (item->isVisible())
        button.show();
    else if (item->testAttribute(Qt::WA_WState_ExplicitShowHide) && item->isHidden())
        button.hide();
    // The placeholder goes only after all its settings are copied; findChild with the id now
    // reaches the button.
    delete item;
    button.Setup(mode, p0, p1, p2);
    button.update();
    return true;
}

CToolDialog::CToolDialog(const QString& caption, int autoPeriodMs, bool* autoSwitch, QWidget* parent)
    : QDialog(parent), CToolFrame(autoPeriodMs, autoSwitch) {
    setWindowTitle(caption);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(kAutoTimerId); });

    m_pButtons = new QWidget(this);
    auto* row = new QHBoxLayout(m_pButtons);
    row->setContentsMargins(0, 0, 0, 0);
    m_pLampPlace = new QWidget(m_pButtons);
    m_pLampPlace->setObjectName(IdName(kIdLampPlace));
    m_pLampPlace->setFixedSize(kLampPlaceSize, kLampPlaceSize);
    m_pAuto = new QCheckBox(tr("Auto"), m_pButtons);
    m_pAuto->setObjectName(IdName(kIdAuto));
    m_pApply = new QPushButton(tr("Apply"), m_pButtons);
    m_pApply->setObjectName(IdName(kIdApply));
    m_pApply->setAutoDefault(false);
    m_pOk = new QPushButton(tr("OK"), m_pButtons);
    m_pOk->setObjectName(IdName(kIdOk));
    // OK is the default button and the others do not become default, so Enter presses OK.
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(tr("Cancel"), m_pButtons);
    m_pCancel->setObjectName(IdName(kIdCancel));
    m_pCancel->setAutoDefault(false);
    m_pHelp = new QPushButton(tr("Help"), m_pButtons);
    m_pHelp->setObjectName(IdName(kIdHelp));
    m_pHelp->setAutoDefault(false);
    row->addWidget(m_pLampPlace);
    row->addWidget(m_pAuto);
    row->addStretch(1);
    for (QPushButton* b : {m_pApply, m_pOk, m_pCancel, m_pHelp}) row->addWidget(b);

    connect(m_pApply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(m_pAuto, &QCheckBox::clicked, this, [this](bool on) { OnAuto(on); });
    connect(m_pOk, &QPushButton::clicked, this, &CToolDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CToolDialog::reject);
    // Each tool marks itself with its page of the manual.
    connect(m_pHelp, &QPushButton::clicked, this, [this] { OpenHelp(HelpIdOfWidget(this)); });
}

// Stopping the timer keeps a timeout from reaching a dialog that is being destroyed.
CToolDialog::~CToolDialog() { m_timer.stop(); }

int CToolDialog::Launch(CQV130Doc& doc, CToolDialog& dialog) {
    // A disabled command returns Rejected without opening the dialog.
    if (!ToolCommandEnabled(doc)) return QDialog::Rejected;
    dialog.SetDocument(&doc, BeginToolLaunch(doc));
    const int result = dialog.RunModal();
    // EndToolLaunch learns whether the dialog was accepted and whether anything was applied.
    EndToolLaunch(doc, result == QDialog::Accepted, dialog.Applied());
    return result;
}

void CToolDialog::SetTransformSettings(const TransformSettings& settings) {
    m_transform = settings;
    SetExprCtrl(settings.byExprCtrl);
}

int CToolDialog::RunModal() {
    if (!OnInitDialog()) {
        OnDestroy();
        return QDialog::Rejected;
    }
    return exec();
}

bool CToolDialog::OnInitDialog() {
    if (!Open()) return false;
    if (!InitTool()) {
        if (IMessageSink* sink = Document() ? Document()->MessageSink() : nullptr)
            sink->ShowMessage(IDS_NO_MEMORY, LoadString(IDS_NO_MEMORY));
        return false;
    }
    CreateLamp();
    FinishOpen();
    return true;
}

void CToolDialog::CreateLamp() {
    // The lamp is created once, however often this runs.
    if (m_pLamp) return;
    m_pLamp = new CStatusLamp(m_pLampPlace);
    m_pLamp->setObjectName(IdName(kLampWindowId));
    // The 21-pixel place leaves a lamp of 16 by 16 pixels, inset 2 pixels on each side.
    m_pLamp->setGeometry(m_pLampPlace->rect().adjusted(2, 2, -3, -3));
    m_pLamp->SetState(LampState());
    m_pLamp->show();
}

void CToolDialog::ShowLamp(int state) {
    if (m_pLamp) m_pLamp->SetState(state);
}

void CToolDialog::StartTimer(int periodMs) { m_timer.start(periodMs); }

void CToolDialog::StopTimer() { m_timer.stop(); }

void CToolDialog::ShowAutoControls(bool enabled, bool checked) {
    // Apply stays usable while an undo is saved, even when automatic controls are disabled.
    m_pApply->setEnabled(enabled || UndoSaved());
    m_pAuto->setEnabled(enabled);
    m_pAuto->setChecked(checked);
}

void CToolDialog::accept() {
    if (OnOK()) QDialog::accept();
}

void CToolDialog::reject() {
    if (OnCancel()) QDialog::reject();
}

void CToolDialog::done(int r) {
    // OnDestroy runs on every close path, before Qt finishes the dialog.
    OnDestroy();
    QDialog::done(r);
}

}  // namespace qv
