/*
 * Loads a fixed table of display names, one per index, from the List section of a profile file
 * kept in the program folder, with numbered defaults for missing entries. The constructor reads
 * every entry once. CutLength fits each name to the table's byte limit without splitting a UTF-8
 * character. GetName answers any index outside the table with a dash.
 */
#include "songmodel/name_list.h"

#include <cstdio>
#include <cstring>

#include "platform/profile.h"

namespace qv {

// Rejects empty and dot names, any slash, backslash or colon, any '..' run and any control
// character, so the name cannot point outside the program folder.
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
    // When even the default fails the check, the profile gets an empty path rather than an
    // unchecked name.
    ProfileFile profile(IsBareFileName(m_strFileName) ? g_szAppDir + m_strFileName : std::string());
    for (int n = 0; n < kNameListSize; ++n) {
        char def[kNameListMaxChars + 1];
        std::snprintf(def, sizeof def, controllerList ? "Controller %d" : "%d", n);
        std::string name = profile.GetString("List", std::to_string(n), def, std::string::npos);
        size_t len = CutLength(name);
        std::memcpy(m_szNames[n], name.data(), len);
        m_szNames[n][len] = 0;
    }
}

size_t CNameList::CutLength(const std::string& name) {
    if (name.size() <= size_t(kNameListMaxChars)) return name.size();
    // Back to the start of a UTF-8 character: continuation bytes are 10xxxxxx.
    size_t len = kNameListMaxChars;
    while (len > 0 && (static_cast<unsigned char>(name[len]) & 0xC0) == 0x80) --len;
    // For example, with a limit of 8 and a two-byte character at bytes 7 and 8, name[8] is its
    // continuation byte, so len drops to 7 and the whole character is left out.
    return len;
}

const char* CNameList::GetName(int n) const {
    if (n < 0 || n >= kNameListSize) return "-";
    return m_szNames[n];
}

}  // namespace qv
