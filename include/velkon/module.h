/*
 * Velkon hardware-module interface. A hardware module is a shared library ("*.so" on Linux,
 * "*.dll" on Windows) in the program's "Plugins" folder that turns the channel states of one step
 * into outputs on a piece of hardware. This header is all a module author needs: plain C, no
 * Velkon library to link.
 *
 * Exports, looked up by these exact, case-sensitive, undecorated names ("Chanel" has one n):
 *
 *   VelkonModuleApi optional. Returns the version of this contract the module was built for:
 *                   VelkonModuleApiVersion of the header it was compiled with. A module without
 *                   it is of version 1 (the four entries IsHardwareDLL, GetChanelCount, GetInfo
 *                   and Control, with Config), which every host keeps taking as it is. Called
 *                   on the host's user-interface thread right after each load that the host
 *                   keeps (binding, inspection), before any other entry; must return a constant
 *                   and do nothing else. A host refuses a module whose version it does not know
 *                   (above its own VelkonModuleApiVersion, or below 1): it calls nothing else,
 *                   releases it, binds nothing and says why. Optional entries are still found
 *                   by name in every version: the version is there so that a later change that
 *                   old hosts could not survive is refused instead of crashing. This entry and
 *                   IsHardwareDLL keep their meaning in every later version, so that any host
 *                   can list a module and tell why it cannot use it.
 *   IsHardwareDLL   optional for binding, required to be offered in the options dialog.
 *                   Returns HardwareDllTag (17706); any other value hides the module. Called once
 *                   each time the options dialog opens, with the module loaded just for that call.
 *   GetChanelCount  required to be bound. Writes the number of channels through Count and 0
 *                   through Reserved (the host discards it). Called once per binding (start-up,
 *                   and every confirmation of the options dialog, which always loads anew), and
 *                   when the options dialog describes the module. A count above MaxChannelCount
 *                   is refused: the module is not bound and the host goes on with 0 channels.
 *   GetInfo         optional. Returns a zero-terminated description, UTF-8 or Windows-1251, lines
 *                   separated by CR LF. The text stays the module's: the host copies it at once
 *                   and never frees it, so return constant text. NULL shows as an empty text.
 *   Control         optional; without it every output is lost. Called for every output of a step,
 *                   one call at a time: from the host's user-interface thread or from its step
 *                   timer's thread, which sends each step's bits at the moment they are due.
 *                   The host never makes two calls at once, so the module needs no locking for
 *                   its sake, but successive calls may come from different threads: keep no
 *                   per-thread state, and return promptly (a slow call delays the next step).
 *                   During a run the calls come from the step timer's thread at the run's
 *                   priority (real-time where the system grants it): a module that hands the
 *                   work to a thread of its own should give that thread the caller's scheduling,
 *                   as the kit of the modules shipped with Velkon does, so that its outputs keep
 *                   the run's timing instead of waiting behind the desktop's work.
 *                   Count is the step's channel count; Data points to (Count + 7) / 8 bytes of
 *                   packed channel bits (channel i, from 0, is bit 0x80 >> (i % 8) of byte i / 8;
 *                   set means on; bits past Count are 0). The buffer is lent for the duration of
 *                   the call only; read no byte past (Count + 7) / 8. Reserved is always 0.
 *                   Returns a TControlResult; the host does not act on it.
 *   Config          optional. Shows the module's own settings, modal to Owner (a window handle
 *                   as a pointer-sized integer), and returns when they are closed. A settings
 *                   user interface that tests channels must do so through the module's own
 *                   output, never a second connection to the same device or peer: the test's
 *                   states replace the host's while it lasts, and the last state the host sent
 *                   comes back when it ends (or the safe state, when the test started the output).
 *   GetStatus       optional. Tells whether the module's output reaches its device: writes a
 *                   short, zero-terminated text (UTF-8 or Windows-1251, cut to fit Size bytes,
 *                   "" allowed) into Text, and returns 0 when the output is up, 1 while it
 *                   connects, 2 when it is down, and a negative value when it cannot tell (no
 *                   output yet). The host shows it in the main window and polls it a few times a
 *                   second while the module is bound, on its user-interface thread, also while a
 *                   Control call runs on the step timer's thread: answer from what is known,
 *                   without waiting for the device. Without it the window shows nothing.
 *   GetInputCount   optional, exported together with ReadInputs or not at all: a host uses
 *                   neither unless it finds both, and a module without them has no inputs.
 *                   Writes through Count how many inputs the module reads (0 for none) and
 *                   returns 0, or returns a negative TControlResult when it cannot tell now
 *                   (the host then knows no inputs for that read). Inputs are numbered from 1;
 *                   the count may change while the module runs (a device that has answered
 *                   only now), so the host asks again at every read.
 *   ReadInputs      optional, see GetInputCount. Writes the state of inputs 1 to Count into
 *                   Data[0] to Data[Count - 1], one byte each, 0 off and 1 on, and returns 0;
 *                   or returns a negative TControlResult and the host takes nothing of Data
 *                   (no input known for that read). Count is at least 1 and at most what
 *                   GetInputCount has just reported; the buffer is lent for the call only.
 *                   A sequence step that waits for an input ("IFGoto") reads it when the step
 *                   ends, so the call comes from the step timer's thread at the run's priority,
 *                   like Control and serialised with Control and with GetInputCount: one call
 *                   at a time, never two at once, possibly from different threads in turn.
 *                   It must never block: a module whose device answers slowly reads it on a
 *                   thread of its own and returns the newest state that thread has seen (which
 *                   may be "cannot tell" until the first answer). The step's timing waits for
 *                   the call.
 *   VelkonModuleOpen
 *                   optional (version 2), exported together with VelkonModuleClose or not at
 *                   all: a host calls neither unless it finds both. Called once for every load
 *                   that the host keeps (the bound module, the one the options dialog
 *                   inspects), after VelkonModuleApi and before any other entry through that
 *                   load. Must be cheap and touch no hardware, like loading.
 *   VelkonModuleClose
 *                   optional (version 2), see VelkonModuleOpen. Called once for every open,
 *                   after the last call through that load has returned and before the host
 *                   releases it: when another module is bound, when the inspection moves on or
 *                   ends, when the host ends. Since the system shares one instance among all
 *                   loads of a file, the module counts: while one open is not yet closed it
 *                   goes on as it is (the bound output keeps running while the same file is
 *                   inspected). The close that balances the last open ends everything the
 *                   module started: it brings its outputs to their safe state and ends its
 *                   threads, waiting for them, before it returns. The host's user-interface
 *                   thread waits meanwhile, so that wait must have a bound of the module's own
 *                   (a device that does not answer is given up after a few seconds). The
 *                   library may be unloaded at once afterwards, and no code of it may run then.
 *                   A later open starts afresh. A module without the pair has to do that
 *                   clean-up while it is unloaded, where Windows holds the loader lock and no
 *                   thread can be waited for.
 *
 * VelkonModuleApi and IsHardwareDLL may be called without VelkonModuleOpen (the options
 * dialog's listing does, loading each module just for them): they start nothing.
 * VelkonModuleApi, GetChanelCount, GetInfo, Config, VelkonModuleOpen and VelkonModuleClose are
 * called on the host's user-interface thread only. Whether one of them can come while a Control
 * call of a run is going on depends on the program's rules, not on a lock:
 *   - binding is serialised with Control: the host first unbinds the previous module (its
 *     VelkonModuleClose included) under the lock that every Control call holds, and sends no
 *     Control to the new load before its GetChanelCount has returned;
 *   - listing, inspection and configuration (IsHardwareDLL, and VelkonModuleApi,
 *     VelkonModuleOpen, GetInfo, GetChanelCount, Config and VelkonModuleClose of the inspected
 *     load) take no lock at all. They stay out of a run only because the program offers them
 *     in its options dialog alone, which it disables while a run is going on (paused or not),
 *     and because velkon-cli lists, inspects and binds before its run. That is a rule of these
 *     programs, not a lock of the contract: a module whose GetInfo or Config shares state with
 *     Control (the inspected load shares the bound one's instance, see below) guards it itself.
 * GetStatus does come during Control calls, see above. GetInputCount and ReadInputs are called
 * like Control (see ReadInputs).
 *
 * A process may load the same module several times over (listing, inspection, binding); the
 * system counts the loads, so the instance bound for output is shared with the others and its
 * state lives until the last release. Load-time initialisation must therefore be cheap and must
 * not touch hardware. Nothing allocated on one side is freed on the other.
 *
 * Port instructions: on Windows the host opens port access for the process at start-up (through
 * a port-access library beside the program, when there is one). On Linux it grants no port
 * range: a module that writes I/O ports directly asks for just its own registers (ioperm), as
 * Portwing does, and should prefer the kernel's device (ppdev) where it may not.
 *
 * On 32-bit Windows the entries use stdcall; list the exports in a .def file so that their names
 * stay undecorated (see plugins/portwing/Portwing.def). Elsewhere they use the platform's C
 * convention.
 */
#ifndef VELKON_MODULE_H
#define VELKON_MODULE_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VELKON_MODULE_CALL __stdcall
#else
#define VELKON_MODULE_CALL
#endif

/* On Windows the .def file does the exporting (dllexport would add stdcall decorations). */
#if defined(_WIN32)
#define VELKON_MODULE_EXPORT
#else
#define VELKON_MODULE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Marks a library as a hardware module; carries no version (see VelkonModuleApi for that). */
enum { HardwareDllTag = 17706 };

/* The version of the contract this header describes, which VelkonModuleApi returns. 1: the four
 * original entries and Config; 2: GetStatus, VelkonModuleApi, VelkonModuleOpen and
 * VelkonModuleClose. GetInputCount and ReadInputs came later without a new version: like every
 * optional entry they are found by name, and a host that does not know them never calls them. */
enum { VelkonModuleApiVersion = 2 };

/* The most channels a module may report: two full DMX universes of 512. The host builds a button
 * and a lamp per channel and stores a byte per channel in every step of a file, so the count
 * must stay within what the window and the files can carry. */
enum { MaxChannelCount = 1024 };

/* Results of Control: 0 is success, every failure negative. A module may add negative codes of
 * its own; the host treats every result alike. */
typedef enum TControlResult {
  crOk = 0,
  crTooManyChannels = -1, /* Count above the module's channel count; nothing written */
  crNoData = -2,          /* Data is NULL; nothing written */
  crNotInitialized = -3,  /* load-time initialisation has not completed; nothing written */
  crIoError = -4,         /* the outputs could not all be written */
  crNoModule = -10        /* the host's own: no Control entry is bound, no module was called */
} TControlResult;

typedef int32_t(VELKON_MODULE_CALL* TIsHardwareDLLProc)(void);
typedef void(VELKON_MODULE_CALL* TGetChanelCountProc)(int32_t* Count, int32_t* Reserved);
typedef const char*(VELKON_MODULE_CALL* TGetInfoProc)(void);
typedef int32_t(VELKON_MODULE_CALL* TControlProc)(int32_t Count, const uint8_t* Data,
                                                  int32_t Reserved);
typedef void(VELKON_MODULE_CALL* TConfigProc)(intptr_t Owner);
typedef int32_t(VELKON_MODULE_CALL* TGetStatusProc)(char* Text, int32_t Size);
typedef int32_t(VELKON_MODULE_CALL* TVelkonModuleApiProc)(void);
typedef void(VELKON_MODULE_CALL* TModuleOpenProc)(void);
typedef void(VELKON_MODULE_CALL* TModuleCloseProc)(void);
typedef int32_t(VELKON_MODULE_CALL* TGetInputCountProc)(int32_t* Count);
typedef int32_t(VELKON_MODULE_CALL* TReadInputsProc)(int32_t Count, uint8_t* Data);

/* Results of GetStatus. */
enum { msUp = 0, msConnecting = 1, msDown = 2 };

/* Prototypes for the module's own sources: define VELKON_BUILDING_MODULE before including this
 * header so that the compiler checks every export against the contract. */
#ifdef VELKON_BUILDING_MODULE
VELKON_MODULE_EXPORT int32_t VELKON_MODULE_CALL IsHardwareDLL(void);
VELKON_MODULE_EXPORT void VELKON_MODULE_CALL GetChanelCount(int32_t* Count, int32_t* Reserved);
VELKON_MODULE_EXPORT const char* VELKON_MODULE_CALL GetInfo(void);
VELKON_MODULE_EXPORT int32_t VELKON_MODULE_CALL Control(int32_t Count, const uint8_t* Data,
                                                        int32_t Reserved);
VELKON_MODULE_EXPORT void VELKON_MODULE_CALL Config(intptr_t Owner);
VELKON_MODULE_EXPORT int32_t VELKON_MODULE_CALL GetStatus(char* Text, int32_t Size);
VELKON_MODULE_EXPORT int32_t VELKON_MODULE_CALL VelkonModuleApi(void);
VELKON_MODULE_EXPORT void VELKON_MODULE_CALL VelkonModuleOpen(void);
VELKON_MODULE_EXPORT void VELKON_MODULE_CALL VelkonModuleClose(void);
VELKON_MODULE_EXPORT int32_t VELKON_MODULE_CALL GetInputCount(int32_t* Count);
VELKON_MODULE_EXPORT int32_t VELKON_MODULE_CALL ReadInputs(int32_t Count, uint8_t* Data);
#endif

#ifdef __cplusplus
}
#endif

#endif /* VELKON_MODULE_H */
