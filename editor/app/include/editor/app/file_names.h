#pragma once
// File names as the system has them, bytes that need not be UTF-8, carried through QString without
// a loss: a byte that is no part of a valid UTF-8 sequence stands as one of the lone surrogates
// U+DC80..U+DCFF, which no valid name holds. Only these two turn a name into text and back.
#include <QString>
#include <string>

namespace qv {

QString FileNameToQString(const std::string& bytes);
std::string FileNameToBytes(const QString& name);
// The name's bytes made absolute against the current folder, without resolving links.
std::string AbsoluteFileName(const std::string& bytes);
// The folder of an absolute name, and its last part as text to show.
std::string FolderOfFileName(const std::string& bytes);
QString DisplayedFileName(const std::string& bytes);

}  // namespace qv
