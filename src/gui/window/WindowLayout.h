// Fixed pixel sizes of the main window at 96 dpi, shared by the window and its widgets, so the
// window assembles the pieces at the sizes the design gives them.
#pragma once

namespace velkon {

// Outer size of the window when first shown, and the smallest size a resize may reach (Qt
// clamps a drag below either bound to the bound).
inline constexpr int kDesignWindowWidth = 655;
inline constexpr int kDesignWindowHeight = 327;
inline constexpr int kMinWindowWidth = 500;
inline constexpr int kMinWindowHeight = 310;

inline constexpr int kSpeedBarHeight = 33;
inline constexpr int kStatusBarHeight = 19;
// Status bar panels: three fixed, centred panels and one taking the rest.
inline constexpr int kStatusPanelWidths[] = {60, 80, 70};

// The program list along the left edge, full height between the bars.
inline constexpr int kProgramListWidth = 349;

// Right of the list: the channel panel at (1, 0) above the step editor at (1, 65). The channel
// panel keeps its width and grows in height with the window; the editor keeps its size and its
// distance from the bottom-right corner.
inline constexpr int kSidePanelLeft = 1;
inline constexpr int kChannelPanelWidth = 297;
inline constexpr int kChannelPanelDesignHeight = 65;
inline constexpr int kCaptionStripHeight = 17;
inline constexpr int kStepEditorWidth = 297;
inline constexpr int kStepEditorHeight = 156;

// Lamps of the program list and the channel buttons. A channel button is this wide, or wider
// when its largest number would not fit beside the lamp (TChannelPanel measures it).
inline constexpr int kLampSize = 10;
inline constexpr int kChannelButtonWidth = 36;
inline constexpr int kChannelButtonHeight = 20;

}  // namespace velkon
