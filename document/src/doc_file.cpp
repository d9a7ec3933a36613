// Saving, copying and pasting the song, and what the user is told of a file that is refused.
#include <cstdio>

#include "document/doc.h"
#include "resources/strings.h"
#include "songmodel/smf_writer.h"

namespace qv {

std::string ImportErrorText(const std::string& fileName, const std::string& reason) {
    std::string text = LoadString(IDS_IMPORT_ERROR);
    if (reason.empty() && fileName.empty()) return text;
    text += "\n";
    if (!fileName.empty()) text += fileName + (reason.empty() ? "" : ": ");
    return text + reason;
}

ImportMessage ImportFailureMessage(const SmfLoadResult& result, const std::string& fileName) {
    switch (result.error) {
        case SmfLoadError::TooLong: return {IDS_FILE_TOO_LONG, LoadString(IDS_FILE_TOO_LONG), true};
        case SmfLoadError::Format2: return {IDS_FORMAT2_UNSUPPORTED, LoadString(IDS_FORMAT2_UNSUPPORTED)};
        case SmfLoadError::Unrecognized: {
            char text[96];
            std::snprintf(text, sizeof text, LoadString(IDS_UNRECOGNIZED_DATA), static_cast<unsigned long>(result.offset));
            return {IDS_UNRECOGNIZED_DATA, text};
        }
        default: return {IDS_IMPORT_ERROR, ImportErrorText(fileName, result.reason)};
    }
}

bool CQV130Doc::BuildFileImage(std::vector<uint8_t>* out) const { return BuildSmfImage(m_song, out); }

bool CQV130Doc::OnSaveDocument(const std::string& path) {
    if (!CheckSongOpensAgain()) return false;
    // The file takes each piece of the image as it is made, so the save never holds a whole
    // second copy of the song.
    SmfWriteResult built = SmfWriteResult::Done;
    auto content = [this, &built](const ByteSink& put) {
        built = WriteSmfImage(m_song, put);
        return built == SmfWriteResult::Done;
    };
    std::string error;
    if (!WriteFileAtomically(path, content, &error)) {
        if (built == SmfWriteResult::NotBuilt) {
            ShowMessage(IDS_CANT_CREATE_SMF);
            return false;
        }
        std::string text = LoadString(IDS_CANT_WRITE_FILE);
        if (!error.empty()) text += "\n" + path + ": " + error;
        ShowMessage(IDS_CANT_WRITE_FILE, text);
        return false;
    }
    m_strPathName = path;
    m_bModified = false;
    return true;
}

bool CQV130Doc::OnUpdateEditCopy() const { return m_pClipboard && m_pClipboard->IsFormatRegistered() && m_bSongPresent; }

void CQV130Doc::OnEditCopy() {
    if (!OnUpdateEditCopy() || !CheckSongOpensAgain()) return;
    std::vector<uint8_t> bytes;
    if (!BuildFileImage(&bytes)) {
        ShowMessage(IDS_CANT_CREATE_SMF);
        return;
    }
    if (!m_pClipboard->SetSong(bytes.data(), bytes.size())) ShowMessage(IDS_CLIPBOARD_ERROR);
}

bool CQV130Doc::OnUpdateEditPaste() const {
    return m_pClipboard && m_pClipboard->IsFormatRegistered() && m_pClipboard->IsSongAvailable();
}

void CQV130Doc::OnEditPaste() {
    if (!OnUpdateEditPaste()) return;
    if (m_bSongPresent) {
        // Closing may ask to save; a cancelled close keeps the song and pastes nothing.
        if (m_pMainWindow) m_pMainWindow->SendCommand(kCmdFileNew);
        if (m_bSongPresent) return;
    }
    std::vector<uint8_t> bytes;
    if (!m_pClipboard->GetSong(&bytes)) {
        ShowMessage(IDS_CLIPBOARD_ERROR);
        return;
    }
    if (!LoadSongImage(bytes.data(), bytes.size())) {
        if (m_bSongPresent) {
            if (m_pMainWindow) m_pMainWindow->SendCommand(kCmdFileNew);
            if (m_bSongPresent) DeleteContents();
        } else {
            // A failed read leaves a partly built song behind; nothing of it may stay.
            DeleteContents();
        }
        return;
    }
    InitialUpdateViews();
    RedrawAllViews();
    SetModifiedFlag();
}

}  // namespace qv
