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
//     link stays a link. As the kernel's open() does, a link in a world-writable folder with the
//     sticky bit (/tmp) is not followed when it is neither the user's nor the folder owner's: the
//     save is refused and nothing is written or created.
//   - Where the folder takes new files but the new one may not take the old one's name (a
//     shared folder with the sticky bit, the file another user's), the file is rewritten in place,
//     its previous content kept first in a copy beside it (KeptCopyPath), synced, and removed
//     once the new content is synced: a crash in between leaves the old content in the copy.
//   - Where the folder takes no new file at all but the file itself is writable, the file is
//     rewritten in place with nowhere to keep a copy (not atomic: the only other choice would be
//     refusing the save).
//   - Writing, flushing or renaming that fails throws Error("Cannot write file \"<path>\".
//     <reason>"); the target is then untouched and the temporary file removed.
// Temporary files have a short name of their own (so any legal target name works) that starts
// with kTempFilePrefix; one left behind by a killed process is removed by the next save into
// the same folder.
void WriteFileAtomically(const std::string& path, std::string_view content);

// The name every temporary file of WriteFileAtomically starts with (a hidden file on Unix).
inline constexpr const char* kTempFilePrefix = ".velkon-tmp-";

// Where a save that rewrites `path` in place keeps its previous content while it does
// ("<folder>/.velkon-kept-<name>", links followed as the save follows them).
std::string KeptCopyPath(const std::string& path);
// The copy an interrupted in-place save of `path` left behind (the content before that save), or
// "" when there is none. The next successful save of the file removes it.
std::string KeptCopyOf(const std::string& path);
inline constexpr const char* kKeptCopyPrefix = ".velkon-kept-";

// Reads a whole file; false, with errno set, when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);

bool FileExists(const std::string& path);
// True when the file exists and is read-only: no write permission bit is set (the read-only
// attribute, which holds even for the superuser), or this process may not write it.
bool IsReadOnlyFile(const std::string& path);

// The system's text for an errno value.
std::string SystemErrorText(int error);

}  // namespace velkon
