// Replacing a file so that it is never left half written: the new content goes to a temporary
// file in the same folder, is flushed to disk and then renamed over the target. The replaced
// file's place in the folder tree, owner, group and mode are kept as far as the user may.
#pragma once

#include <string>
#include <string_view>

namespace velkon {

// Writes `content` to `path`, replacing what was there.
//   - A target the user may not write (no write permission, a read-only file, a folder of that
//     name) is refused: Error("Cannot create file \"<path>\". <reason>"), nothing changed.
//   - A symbolic link is followed (the whole chain) and the file it points to is replaced; the
//     link stays a link.
//   - Where the folder takes no new file but the file itself is writable, the file is rewritten
//     in place (not atomic: the only other choice would be refusing the save).
//   - Writing, flushing or renaming that fails throws Error("Cannot write file \"<path>\".
//     <reason>"); the target is then untouched and the temporary file removed.
// Temporary files have a short name of their own (so any legal target name works) that starts
// with kTempFilePrefix; one left behind by a killed process is removed by the next save into
// the same folder.
void WriteFileAtomically(const std::string& path, std::string_view content);

// The name every temporary file of WriteFileAtomically starts with (a hidden file on Unix).
inline constexpr const char* kTempFilePrefix = ".velkon-tmp-";

// Reads a whole file; false, with errno set, when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);

bool FileExists(const std::string& path);
// True when the file exists and is read-only: no write permission bit is set (the read-only
// attribute, which holds even for the superuser), or this process may not write it.
bool IsReadOnlyFile(const std::string& path);

// The system's text for an errno value.
std::string SystemErrorText(int error);

}  // namespace velkon
