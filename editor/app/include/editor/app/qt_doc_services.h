#pragma once
// The document's surroundings in Qt: the clipboard, message boxes and the busy cursor.
#include <QMessageBox>
#include <functional>

#include "document/clipboard.h"
#include "document/wait_cursor.h"
#include "platform/messages.h"

class QWidget;

namespace qv {

// Our clipboard type for a Standard MIDI File; the same bytes are also offered as audio/midi.
inline constexpr const char* kSmfMimeType = "application/x-qv30-standard-midi-file";
inline constexpr const char* kMidiMimeType = "audio/midi";
inline constexpr const char* kSmfFormatName = "Standard MIDI File";

class QtClipboard : public IClipboard {
public:
    bool IsFormatRegistered() const override { return true; }
    bool IsSongAvailable() const override;
    bool GetSong(std::vector<uint8_t>* bytes) override;
    bool SetSong(const uint8_t* bytes, size_t size) override;
};

class QtMessageSink : public IMessageSink {
public:
    // owner() gives the window that owns the box; null before start-up has finished.
    explicit QtMessageSink(std::function<QWidget*()> owner) : m_owner(std::move(owner)) {}
    void ShowMessage(int stringId, const std::string& text) override;
    void ShowError(int stringId, const std::string& text) override;
    bool AskYesNo(int stringId, const std::string& text) override;

private:
    void Show(QMessageBox::Icon icon, const std::string& text);

    std::function<QWidget*()> m_owner;
};

class QtWaitCursor : public IWaitCursor {
public:
    void BeginWait() override;
    void EndWait() override;
};

}  // namespace qv
