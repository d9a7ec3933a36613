#pragma once
// One running editor per user: the first start listens on a local socket; a later start asks the
// first to come to the front and then leaves. The only request understood is that one.
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace qv {

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the socket name (a path, or a name in the temporary folder); empty = the per-user
    // default in the user's runtime folder.
    explicit CSingleInstance(const QString& name = QString(), QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when another instance answered (it was asked to come to the front); false when this
    // one is now the first and listens.
    bool AnotherIsRunning();
    static QString DefaultName();

signals:
    void activationRequested();

private:
    // The other end of socket runs as this user.
    static bool PeerIsThisUser(const QLocalSocket& socket);
    void OnConnection();
    QString m_name;
    QLocalServer* m_server = nullptr;
};

}  // namespace qv
