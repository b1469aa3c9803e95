// The interface font the fixed pixel layouts are drawn for. The program sets it before any
// window exists; tests that measure texts against the layouts set the same one.
#pragma once

namespace velkon {

inline constexpr int kInterfacePointSize = 8;

// Makes the application's default font the interface font: the desktop's own family at 8 points.
void ApplyInterfaceFont();

}  // namespace velkon
