/*
 * A stand-in for the port-access library the program enables port access with, built as
 * "WinIo64.dll" (64-bit) or "WinIo32.dll" (32-bit): each call appends its name as a line to the
 * file named by VELKON_WINIO_FILE, so that a check can see whether, and which copy of, the
 * library was used. InitializeWinIo reports success.
 */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "AppendLine.h"

static void Record(const char* line) {
  const char* path = getenv("VELKON_WINIO_FILE");
  if (path != NULL && path[0] != '\0') AppendToFile(path, line, strlen(line));
}

__declspec(dllexport) BOOL WINAPI InitializeWinIo(void) {
  Record("InitializeWinIo\n");
  return TRUE;
}

__declspec(dllexport) void WINAPI ShutdownWinIo(void) { Record("ShutdownWinIo\n"); }
