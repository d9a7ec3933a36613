/*
 * Shows a modal picker that lists one folder's subfolders and song files straight from the file
 * system with opendir, readdir and stat, keeping each entry's raw name bytes next to its shown
 * text. SetFolder normalises the path and calls Fill, which rebuilds the whole list.
 * Double-clicking an item, or pressing Open, ends in Take. Take either enters a directory through
 * SetFolder again or stores the path in m_chosen and accepts the dialog. Selecting a song copies
 * its text into the name field, and OnOpen compares that field with the selection to decide
 * whether to use the item or what was typed.
 */
#include "editor/app/open_song_dialog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <vector>

#include "editor/app/file_names.h"

namespace qv {

namespace {

// Per-item data: the raw name bytes, and whether the entry is a folder. Folder entries are entered
// rather than chosen.
constexpr int kNameRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;

// Expects a folder without a trailing slash, as SetFolder stores it. ".." climbs one level: "/a/b"
// gives "/a", and "/a" gives "/" because its only slash sits at 0. Other names are appended with
// one slash: "/" and "x" give "/x", and "/a" and "x" give "/a/x".
std::string Join(const std::string& folder, const std::string& name) {
    if (name == "..") {
        const size_t slash = folder.rfind('/');
        return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
    }
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Songs come as .midi too, and karaoke files are Standard MIDI Files under another name.
bool IsSongName(const std::string& name) {
    // A name with no dot is rejected, and so is a name whose only dot is its first character
    // (".mid" alone). The extension is lower-cased first, so "Song.MID" matches ".mid".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".mid" || ext == ".midi" || ext == ".kar";
}

}  // namespace

// An empty folder argument starts at the root; any other is made absolute before listing.
COpenSongDialog::COpenSongDialog(QWidget* parent, const std::string& folder) : QDialog(parent) {
    setWindowTitle(tr("Open"));
    auto* layout = new QVBoxLayout(this);
    m_pFolderLabel = new QLabel(this);
    m_pList = new QListWidget(this);
    m_pName = new QLineEdit(this);
    m_pName->setObjectName("fileNameEdit");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_pFolderLabel);
    layout->addWidget(m_pList);
    layout->addWidget(new QLabel(tr("Standard MIDI Files (*.mid *.midi *.kar)"), this));
    layout->addWidget(m_pName);
    layout->addWidget(buttons);
    connect(m_pList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Activate(item); });
    connect(m_pList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Only songs copy their text into the name field; moving onto a folder leaves what was
        // typed.
        if (item && !item->data(kFolderRole).toBool()) m_pName->setText(item->text());
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOpen(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetFolder(folder.empty() ? std::string("/") : AbsoluteFileName(folder));
    resize(480, 360);
}

void COpenSongDialog::SetFolder(const std::string& folder) {
    // Drops one trailing slash except from the root, so "/a/b/" becomes "/a/b" and "/" stays "/",
    // as Join requires.
    m_folder = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    m_pFolderLabel->setText(QString::fromUtf8(m_folder));
    Fill();
}

void COpenSongDialog::Fill() {
    m_pList->clear();
    std::vector<std::string> folders, songs;
    // A folder that cannot be opened gives an empty list, without even "..", so the user can still
    // type a path.
    if (DIR* d = ::opendir(m_folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // "." is never listed, and ".." is hidden only at the root.
            if (name == "." || (name == ".." && m_folder == "/")) continue;
            struct stat st {};
            // Entries that stat cannot read are skipped, except "..", which is kept regardless.
            // stat follows links, so a link to a directory is listed as a folder.
            if (::stat(Join(m_folder, name).c_str(), &st) != 0 && name != "..") continue;
            if (name == ".." || S_ISDIR(st.st_mode)) folders.push_back(name);
            else if (IsSongName(name)) songs.push_back(name);
        }
        ::closedir(d);
    }
    // Folders come first, then songs; each group is sorted by plain byte order, so "B" comes
    // before "a".
    std::sort(folders.begin(), folders.end());
    std::sort(songs.begin(), songs.end());
    for (const auto* group : {&folders, &songs}) {
        const bool isFolder = group == &folders;
        for (const std::string& name : *group) {
            // Shown as text; the item keeps the name's own bytes.
            auto* item = new QListWidgetItem(QString::fromUtf8(name) + (isFolder ? "/" : ""), m_pList);
            item->setData(kNameRole, QByteArray::fromStdString(name));
            // The trailing "/" in the text marks folders for display only; the stored name and
            // this flag are what the code reads.
            item->setData(kFolderRole, isFolder);
        }
    }
}

void COpenSongDialog::Activate(QListWidgetItem* item) {
    // Uses the stored bytes, not the display text, so a folder's "/" suffix and any name that is
    // not valid UTF-8 still join correctly.
    if (item) Take(Join(m_folder, item->data(kNameRole).toByteArray().toStdString()));
}

void COpenSongDialog::OnOpen() {
    QListWidgetItem* item = m_pList->currentItem();
    // The selected entry while the field still shows its name, else what was typed.
    if (item && !item->data(kFolderRole).toBool() && m_pName->text() == item->text()) {
        Activate(item);
        return;
    }
    const std::string typed = FileNameToBytes(m_pName->text());
    // With an empty field, Open acts on the current item, which may be a folder to enter; with
    // neither, nothing happens.
    if (typed.empty()) {
        if (item) Activate(item);
        return;
    }
    // A typed path starting with "/" is used as it is; anything else is taken relative to the
    // shown folder.
    Take(typed[0] == '/' ? typed : Join(m_folder, typed));
}

void COpenSongDialog::Take(const std::string& path) {
    struct stat st {};
    // A directory is entered and the field cleared so its old text is not reused. Any other path,
    // even one stat cannot find, is stored in m_chosen and the dialog is accepted.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        m_pName->clear();
        SetFolder(path);
        return;
    }
    m_chosen = path;
    accept();
}

}  // namespace qv
