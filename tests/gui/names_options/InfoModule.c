/*
 * A listed module whose description is missing or empty, for the options dialog's tests.
 * INFO_KIND chooses GetInfo: undefined, no GetInfo; 1, GetInfo returns NULL; 2, it returns "".
 */
#define VELKON_BUILDING_MODULE
#include <stddef.h>

#include "velkon/module.h"

int32_t VELKON_MODULE_CALL IsHardwareDLL(void) { return HardwareDllTag; }

void VELKON_MODULE_CALL GetChanelCount(int32_t* Count, int32_t* Reserved) {
  *Count = 8;
  *Reserved = 0;
}

int32_t VELKON_MODULE_CALL Control(int32_t Count, const uint8_t* Data, int32_t Reserved) {
  (void)Count;
  (void)Data;
  (void)Reserved;
  return 0;
}

#if defined(INFO_KIND) && INFO_KIND == 1
const char* VELKON_MODULE_CALL GetInfo(void) { return NULL; }
#elif defined(INFO_KIND) && INFO_KIND == 2
const char* VELKON_MODULE_CALL GetInfo(void) { return ""; }
#endif
