/*
 * A minimal Windows host for one hardware module, for the wine checks (tests/windows/wine-check):
 * loads the module by the path given, as the program does, and calls its entries the way a
 * binding and a run would, printing what they return.
 *
 *   velkon-module-caller <module path> [<count>:<hex bytes>]...
 *
 * Prints "channels <n>" from GetChanelCount, then "control <result>" for every call of Control
 * with the count and bytes given ("12:FFF0" passes 12 and the bytes FF F0). Exit status 0 when
 * all of that could be done, 2 when the module cannot be loaded or lacks an entry.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "velkon/module.h"

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int main(int argc, char* argv[]) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <module path> [<count>:<hex bytes>]...\n", argv[0]);
    return 2;
  }
  HMODULE module = LoadLibraryA(argv[1]);
  if (module == NULL) {
    fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
    return 2;
  }
  TGetChanelCountProc getCount =
      (TGetChanelCountProc)(void*)GetProcAddress(module, "GetChanelCount");
  TControlProc control = (TControlProc)(void*)GetProcAddress(module, "Control");
  if (getCount == NULL || control == NULL) {
    fprintf(stderr, "%s lacks GetChanelCount or Control\n", argv[1]);
    return 2;
  }
  int32_t count = 0, reserved = 0;
  getCount(&count, &reserved);
  printf("channels %d\n", (int)count);
  fflush(stdout);

  for (int i = 2; i < argc; ++i) {
    char* hex = NULL;
    const long callCount = strtol(argv[i], &hex, 10);
    if (*hex != ':') {
      fprintf(stderr, "not <count>:<hex bytes>: %s\n", argv[i]);
      return 2;
    }
    ++hex;
    uint8_t bytes[64] = {0};
    size_t n = 0;
    for (; hex[0] != '\0' && hex[1] != '\0' && n < sizeof bytes; hex += 2, ++n) {
      const int high = HexDigit(hex[0]), low = HexDigit(hex[1]);
      if (high < 0 || low < 0) {
        fprintf(stderr, "not hex: %s\n", argv[i]);
        return 2;
      }
      bytes[n] = (uint8_t)(high << 4 | low);
    }
    printf("control %d\n", (int)control((int32_t)callCount, bytes, 0));
    fflush(stdout);
  }
  FreeLibrary(module);
  return 0;
}
