// Portwing: drives 12 on/off channels through LPT1 in its standard (SPP) mode. Channels 1-8 go to
// the data register, channels 9-12 to the low four bits of the control register. The five status
// lines are its inputs.
#define VELKON_BUILDING_MODULE
#include "velkon/module.h"

#include "PortBackends.h"
#include "PortwingControl.h"

namespace {

// Windows-1251, as the module contract has it: "Управление 12-ю каналами через LPT1 (SPP)."
// and the maker's notice "Модуль Velkon для параллельного порта.", separated by CR LF.
constexpr char ModuleInfoText[] =
    "\xD3\xEF\xF0\xE0\xE2\xEB\xE5\xED\xE8\xE5 12-\xFE \xEA\xE0\xED\xE0\xEB\xE0\xEC\xE8 "
    "\xF7\xE5\xF0\xE5\xE7 LPT1 (SPP).\r\n"
    "\xCC\xEE\xE4\xF3\xEB\xFC Velkon \xE4\xEB\xFF \xEF\xE0\xF0\xE0\xEB\xEB\xE5\xEB\xFC\xED\xEE"
    "\xE3\xEE \xEF\xEE\xF0\xF2\xE0.";

// Set by the load-time initialisation below and never cleared; Control refuses to write before.
bool Initialized = false;

// Destroyed when the module is unloaded, which releases the parallel-port device if it was
// claimed. Constructing it touches no port.
portwing::TPortwingDevice Device(portwing::OpenSystemBackend);

struct TLoadTimeInitialization {
  TLoadTimeInitialization() { Initialized = true; }
} LoadTimeInitialization;

}  // namespace

extern "C" {

int32_t VELKON_MODULE_CALL IsHardwareDLL(void) { return HardwareDllTag; }

void VELKON_MODULE_CALL GetChanelCount(int32_t* Count, int32_t* Reserved) {
  if (Count != nullptr) *Count = portwing::kChannelCount;
  if (Reserved != nullptr) *Reserved = 0;
}

const char* VELKON_MODULE_CALL GetInfo(void) { return ModuleInfoText; }

int32_t VELKON_MODULE_CALL Control(int32_t Count, const uint8_t* Data, int32_t /*Reserved*/) {
  return Device.Control(Count, Data, Initialized);
}

int32_t VELKON_MODULE_CALL GetInputCount(int32_t* Count) {
  if (Count == nullptr) return crNoData;
  *Count = portwing::kInputCount;
  return crOk;
}

int32_t VELKON_MODULE_CALL ReadInputs(int32_t Count, uint8_t* Data) {
  return Device.ReadInputs(Count, Data, Initialized);
}

}  // extern "C"
