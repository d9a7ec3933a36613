#pragma once
// One running editor per user and display: the first start listens on a local socket; a later
// start on the same display asks the first to come to the front, or to open the file it was
// given, and then leaves. An editor on another display or in another session is not asked.
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace qv {

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the socket name (a path, or a name in the temporary folder); empty = the default for
    // this user and display.
    explicit CSingleInstance(const QString& name = QString(), QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when another instance answered (it was asked to come to the front and, with a file,
    // to open it); false when this one is now the first and listens, or could not listen.
    bool AnotherIsRunning(const QString& file = QString());
    // Named after the display (or the login session), in a folder of this user's alone: his
    // runtime folder, else one made 0700 in the temporary folder or in his cache. Empty where
    // there is none: the editor then runs on its own.
    static QString DefaultName();
    // The display or session this process runs in, as a name part.
    static QString DisplayTag();

signals:
    void activationRequested();
    void openRequested(const QString& file);

private:
    // The other end of socket runs as this user.
    static bool PeerIsThisUser(const QLocalSocket& socket);
    void OnConnection();
    void OnRequest(QLocalSocket* s);
    QString m_name;
    QLocalServer* m_server = nullptr;
};

}  // namespace qv
