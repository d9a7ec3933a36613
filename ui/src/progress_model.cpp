#include "ui/progress_model.h"

namespace qv {

void ProgressModel::OnProgress(int code, long long steps) {
    switch (code) {
        case kBegin:
            m_range = steps < 0 ? 0 : steps;
            m_pos = 0;
            break;
        case kStep:
            if (m_pos < m_range) ++m_pos;  // extra steps do not run past the end
            break;
        case kEnd: m_pos = 0; break;
        default: break;
    }
}

int ProgressModel::Scaled(int scale) const {
    if (m_range <= 0) return 0;
    return int(m_pos * scale / m_range);
}

}  // namespace qv
