/*
 * A stand-in for a port-driver library of the InpOut32 kind, built as "inpoutx64.dll" (64-bit) or
 * "inpout32.dll" (32-bit): instead of reaching a kernel driver, Out32 appends every write to the
 * file named by VELKON_OUT32_FILE, one line "<port hex> <value hex>" each (for example
 * "378 FF"). IsInpOutDriverOpen returns 0 when VELKON_OUT32_CLOSED is set, as the real library
 * does when its driver could not be opened, and 1 otherwise. Inp32 reads nothing and returns 0.
 */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "AppendLine.h"

__declspec(dllexport) void WINAPI Out32(short port, short data) {
  const char* path = getenv("VELKON_OUT32_FILE");
  if (path == NULL || path[0] == '\0') return;
  char line[32];
  const int length = snprintf(line, sizeof line, "%X %02X\n", (unsigned)(unsigned short)port,
                              (unsigned)(unsigned char)data);
  AppendToFile(path, line, (size_t)length);
}

__declspec(dllexport) short WINAPI Inp32(short port) {
  (void)port;
  return 0;
}

__declspec(dllexport) BOOL WINAPI IsInpOutDriverOpen(void) {
  const char* closed = getenv("VELKON_OUT32_CLOSED");
  return closed == NULL || closed[0] == '\0';
}
