#include "songmodel/name_list.h"

#include <cstdio>
#include <cstring>

#include "platform/profile.h"

namespace qv {

bool CNameList::IsBareFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of("/\\:") != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20) return false;
    return true;
}

CNameList::CNameList(const std::string& fileName, bool controllerList, const std::string& defaultFile) {
    // Settings come from the user's file: only a name inside the program folder is followed.
    m_strFileName = IsBareFileName(fileName) ? fileName : defaultFile;
    ProfileFile profile(IsBareFileName(m_strFileName) ? g_szAppDir + m_strFileName : std::string());
    for (int n = 0; n < kNameListSize; ++n) {
        char def[kNameListMaxChars + 1];
        std::snprintf(def, sizeof def, controllerList ? "Controller %d" : "%d", n);
        std::string name = profile.GetString("List", std::to_string(n), def, kNameListMaxChars);
        std::memcpy(m_szNames[n], name.c_str(), name.size() + 1);
    }
}

const char* CNameList::GetName(int n) const {
    if (n < 0 || n >= kNameListSize) return "-";
    return m_szNames[n];
}

}  // namespace qv
