// Replacing a file so that it is never left half written: the new content goes to a temporary
// file in the same folder, is flushed to disk and then renamed over the target.
#pragma once

#include <string>
#include <string_view>

namespace velkon {

// Throws Error("Cannot create file \"<path>\". <reason>") when the temporary file cannot be made,
// Error("Cannot write file \"<path>\". <reason>") when writing, flushing or renaming fails.
// On failure the target is untouched and the temporary file is removed. A new file gets the
// usual permissions; a replaced file keeps its permission bits.
void WriteFileAtomically(const std::string& path, std::string_view content);

// Reads a whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& content);

bool FileExists(const std::string& path);
// True when the file exists and is read-only: no write permission bit is set (the read-only
// attribute, which holds even for the superuser), or this process may not write it.
bool IsReadOnlyFile(const std::string& path);

// The system's text for an errno value.
std::string SystemErrorText(int error);

}  // namespace velkon
