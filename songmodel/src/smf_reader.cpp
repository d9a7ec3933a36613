// Placeholder until the reader lands.
#include "songmodel/song.h"

namespace qv {
int CSong::LoadSmf(const uint8_t*, size_t) {
    Clear();
    m_LoadError = SmfLoadError::BadHeader;
    return 0;
}
void CSong::ReportImportError(IMessageSink&) const {}
}  // namespace qv
