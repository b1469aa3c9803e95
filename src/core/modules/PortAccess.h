// I/O-port permission for the process, so that hardware modules may write ports directly from
// their Control calls: on Windows through the port-access library beside the program, asked for
// once at start-up and withdrawn once at shut-down; a refusal is not reported (modules then fall
// back or fail on their own). Elsewhere the process gets no port range: a module asks the system
// for its own registers.
#pragma once

namespace velkon {

// True when direct port access was granted. Callers need not look at it.
bool InitializeWinIo();
void ShutdownWinIo();

}  // namespace velkon
