// The entries of a module of ours, of the contract version of velkon/module.h as it is built,
// each a thin call into its kit::TheModule(). Include this header in exactly one source of the
// module, the one that defines kit::TheModule(). Config is there when the build has the kit's
// settings dialog library (VELKON_KIT_DIALOG); without it the module has no Config entry and the
// options dialog offers no "Настройка" button for it. GetInputCount and ReadInputs are there for a
// module built with INPUTS (velkon_add_module, which defines VELKON_KIT_INPUTS); the others export
// neither, and so have no inputs for the host.
#pragma once

#define VELKON_BUILDING_MODULE
#include "velkon/module.h"

#include "DialogLoader.h"
#include "Module.h"

extern "C" {

int32_t VELKON_MODULE_CALL IsHardwareDLL(void) { return HardwareDllTag; }

int32_t VELKON_MODULE_CALL VelkonModuleApi(void) { return VelkonModuleApiVersion; }

void VELKON_MODULE_CALL VelkonModuleOpen(void) { kit::TheModule().Open(); }

void VELKON_MODULE_CALL VelkonModuleClose(void) { kit::TheModule().Close(); }

void VELKON_MODULE_CALL GetChanelCount(int32_t* Count, int32_t* Reserved) {
  kit::TheModule().GetChanelCount(Count, Reserved);
}

const char* VELKON_MODULE_CALL GetInfo(void) { return kit::TheModule().GetInfo(); }

int32_t VELKON_MODULE_CALL Control(int32_t Count, const uint8_t* Data, int32_t /*Reserved*/) {
  return kit::TheModule().Control(Count, Data);
}

int32_t VELKON_MODULE_CALL GetStatus(char* Text, int32_t Size) {
  std::string text;
  const kit::TOutputStatus status = kit::TheModule().Status(text);
  kit::CopyStatusText(text, Text, Size);
  return static_cast<int32_t>(status);
}

#ifdef VELKON_KIT_INPUTS
int32_t VELKON_MODULE_CALL GetInputCount(int32_t* Count) {
  return kit::TheModule().GetInputCount(Count);
}

int32_t VELKON_MODULE_CALL ReadInputs(int32_t Count, uint8_t* Data) {
  return kit::TheModule().ReadInputs(Count, Data);
}
#endif

#ifdef VELKON_KIT_DIALOG
void VELKON_MODULE_CALL Config(intptr_t Owner) {
  kit::ShowSettingsDialog(kit::TheModule(), Owner);
}
#endif

}  // extern "C"
