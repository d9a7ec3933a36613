/*
 * Qt versions of the document's clipboard, message-box and wait-cursor services. The clipboard
 * moves a song as raw Standard MIDI File bytes under two MIME types: both are written on copy, and
 * the first non-empty one is read on paste. Either direction is capped at kMaxClipboardSong.
 * Message boxes are modal, titled "QV", and take their parent from the m_owner callback when one
 * is set.
 */
#include "editor/app/qt_doc_services.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>

namespace qv {

namespace {
// Larger clipboard contents are not taken as a song.
constexpr qsizetype kMaxClipboardSong = qsizetype(256) << 20;
}  // namespace

bool QtClipboard::IsSongAvailable() const {
    const QMimeData* d = QApplication::clipboard()->mimeData();
    return d && (d->hasFormat(kSmfMimeType) || d->hasFormat(kMidiMimeType));
}

bool QtClipboard::GetSong(std::vector<uint8_t>* bytes) {
    const QMimeData* d = QApplication::clipboard()->mimeData();
    if (!d) return false;
    QByteArray data = d->data(kSmfMimeType);
    // The SMF type is preferred; the other type is read only when the first gives nothing.
    if (data.isEmpty()) data = d->data(kMidiMimeType);
    // Empty or oversized data returns false and leaves the caller's vector untouched.
    if (data.isEmpty() || data.size() > kMaxClipboardSong) return false;
    bytes->assign(data.begin(), data.end());
    return true;
}

bool QtClipboard::SetSong(const uint8_t* bytes, size_t size) {
    if (size > size_t(kMaxClipboardSong)) return false;
    // QClipboard takes ownership of the QMimeData, so it is not deleted here.
    auto* d = new QMimeData;
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    d->setData(kSmfMimeType, data);
    // The same bytes go under both types, so a reader of either type finds the song.
    d->setData(kMidiMimeType, data);
    QApplication::clipboard()->setMimeData(d);
    return true;
}

// The message id is ignored; only the text is shown.
void QtMessageSink::ShowMessage(int, const std::string& text) { Show(QMessageBox::Warning, text); }

void QtMessageSink::ShowError(int, const std::string& text) { Show(QMessageBox::Critical, text); }

bool QtMessageSink::AskYesNo(int, const std::string& text) {
    QWidget* owner = m_owner ? m_owner() : nullptr;
    QMessageBox box(QMessageBox::Question, QStringLiteral("QV"), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, owner);
    // Yes is the default, so Enter confirms.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtMessageSink::Show(QMessageBox::Icon icon, const std::string& text) {
    QWidget* owner = m_owner ? m_owner() : nullptr;
    QMessageBox box(icon, QStringLiteral("QV"), QString::fromStdString(text), QMessageBox::Ok, owner);
    box.exec();
}

// Override cursors stack in Qt, so each BeginWait needs exactly one EndWait.
void QtWaitCursor::BeginWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void QtWaitCursor::EndWait() { QApplication::restoreOverrideCursor(); }

}  // namespace qv
