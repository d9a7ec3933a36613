#pragma once
// A histogram of one measure: a bar per tick, in percent of the largest count, over the grid
// lines of the beats and sixteenths.
#include <QWidget>

#include <vector>

namespace qv {

class CHistWnd : public QWidget {
    Q_OBJECT
public:
    explicit CHistWnd(QWidget* parent = nullptr);

    // Bar heights in percent, one per tick; major and minor are the grid steps in ticks.
    void SetData(std::vector<int> data, int major, int minor);
    const std::vector<int>& Data() const { return m_data; }
    // The pixel column of tick i.
    int BarX(int i) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<int> m_data;
    int m_nMajor = 0;
    int m_nMinor = 0;
};

}  // namespace qv
