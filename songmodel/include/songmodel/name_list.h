#pragma once
// 128 names for programs, controllers or drum keys, read from a list file in the program folder.
#include <string>

namespace qv {

constexpr int kNameListSize = 128;
constexpr int kNameListMaxChars = 31;

// The program folder with a trailing '/', set at start-up.
inline std::string g_szAppDir;

class CNameList {
public:
    // fileName must be a bare file name; one with a folder part, "..", or empty falls back to
    // defaultFile. Missing files and keys give the default names.
    CNameList(const std::string& fileName, bool controllerList, const std::string& defaultFile = "");
    virtual ~CNameList() = default;

    // Name n, "-" outside 0..127.
    const char* GetName(int n) const;
    // The file name in use (the fallback when the given one was refused).
    const std::string& FileName() const { return m_strFileName; }

    // A file name that may be used inside the program folder.
    static bool IsBareFileName(const std::string& name);
    // Bytes of name kept: at most kNameListMaxChars, never splitting a UTF-8 character.
    static size_t CutLength(const std::string& name);

private:
    std::string m_strFileName;
    char m_szNames[kNameListSize][kNameListMaxChars + 1];
};

inline CNameList* g_pPatchNames = nullptr;
inline CNameList* g_pCtrlNames = nullptr;
inline CNameList* g_pDrumNames = nullptr;

}  // namespace qv
