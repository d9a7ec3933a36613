#pragma once
// A caption on a coloured, black-framed background.
#include <QString>
#include <QWidget>

namespace qv {

class CColorLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxShown = 63;
    explicit CColorLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_strText; }
    // What is drawn: the first 63 characters of the text.
    QString shownText() const { return m_strText.left(kMaxShown); }
    void setBackColor(const QColor& c);

    QColor m_crBack{175, 255, 175};
    QString m_strText;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace qv
