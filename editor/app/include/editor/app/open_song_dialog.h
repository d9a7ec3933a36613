#pragma once
// File > Open: a folder's songs listed from the folder's own bytes, so that a name that is not
// UTF-8 (which Qt's own dialog leaves out) can be seen and chosen as it is.
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace qv {

class COpenSongDialog : public QDialog {
    Q_OBJECT
public:
    COpenSongDialog(QWidget* parent, const std::string& folder);
    void SetFolder(const std::string& folder);
    const std::string& Folder() const { return m_folder; }
    // The chosen file's name, bytes as the system has them; empty until one is chosen.
    const std::string& SelectedFile() const { return m_chosen; }
    QListWidget* List() const { return m_pList; }
    QLineEdit* NameField() const { return m_pName; }

private:
    void Fill();
    void Activate(QListWidgetItem* item);
    void OnOpen();
    // Enters a folder or takes a file, by its full name.
    void Take(const std::string& path);

    std::string m_folder;
    std::string m_chosen;
    QLabel* m_pFolderLabel = nullptr;
    QListWidget* m_pList = nullptr;
    QLineEdit* m_pName = nullptr;
};

}  // namespace qv
