// The main window's design: the window's own place and size and where each
// of its controls sits within its parent.  TMainForm is built from this
// table, and its tests check the built window against it, so that every
// number of the layout lives here only.
#pragma once

#include "widgets/Place.h"

namespace kelvo::MainFormPlaces {

// The window: its place on the screen until a stored one replaces it, and
// its fixed client size.
inline constexpr TDesignPlace Window{"MainForm", nullptr, 351, 349, 537, 294};

inline constexpr TDesignPlace KelvoImage{"KelvoImage", "MainForm", 0, 0, 214, 82};
inline constexpr TDesignPlace KelvoLabel{"KelvoLabel", "MainForm", 0, 88, 214, 81};
inline constexpr TDesignPlace GraphPanel{"GraphPanel", "MainForm", 8, 168, 209, 33};
inline constexpr TDesignPlace MailLabel{"MailLabel", "MainForm", 8, 203, 209, 13};
inline constexpr TDesignPlace SettingsButton{"SettingsButton", "MainForm", 8, 217, 103, 25};
inline constexpr TDesignPlace ExitButton{"ExitButton", "MainForm", 117, 217, 101, 25};
inline constexpr TDesignPlace Label5{"Label5", "MainForm", 8, 246, 105, 13};
inline constexpr TDesignPlace StatusLabel{"StatusLabel", "MainForm", 120, 246, 105, 13};
inline constexpr TDesignPlace StartButton{"StartButton", "MainForm", 8, 262, 103, 25};
// The place of StartButton: the two take turns.
inline constexpr TDesignPlace StopButton{"StopButton", "MainForm", 8, 262, 103, 25};
inline constexpr TDesignPlace ProgressBar{"ProgressBar", "MainForm", 117, 263, 412, 23};

inline constexpr TDesignPlace IntervalGroupBox{"IntervalGroupBox", "MainForm", 224, 1, 304, 65};
inline constexpr TDesignPlace Label2{"Label2", "IntervalGroupBox", 8, 32, 51, 13};
inline constexpr TDesignPlace FromIntervalSpinEdit{"FromIntervalSpinEdit", "IntervalGroupBox", 72, 29, 61, 22};
inline constexpr TDesignPlace Label3{"Label3", "IntervalGroupBox", 136, 32, 46, 13};
inline constexpr TDesignPlace ToIntervalSpinEdit{"ToIntervalSpinEdit", "IntervalGroupBox", 192, 29, 61, 22};
inline constexpr TDesignPlace Label4{"Label4", "IntervalGroupBox", 256, 32, 29, 13};

inline constexpr TDesignPlace Label6{"Label6", "MainForm", 224, 69, 125, 13};
inline constexpr TDesignPlace DirectoryEdit{"DirectoryEdit", "MainForm", 224, 85, 281, 21};
inline constexpr TDesignPlace BrowseButton{"BrowseButton", "MainForm", 505, 85, 25, 22};
// Beside the folder's caption, right-aligned with the browse button: shown
// while the folder holds a copy's index page.
inline constexpr TDesignPlace OpenCopyLabel{"OpenCopyLabel", "MainForm", 380, 69, 150, 13};

inline constexpr TDesignPlace StatGroupBox{"StatGroupBox", "MainForm", 224, 110, 304, 131};
inline constexpr TDesignPlace SpeedLabel{"SpeedLabel", "StatGroupBox", 15, 15, 114, 13};
inline constexpr TDesignPlace MaxSpeedLabel{"MaxSpeedLabel", "StatGroupBox", 197, 15, 92, 13};
inline constexpr TDesignPlace SpeedProgressBar{"SpeedProgressBar", "StatGroupBox", 16, 32, 273, 14};
inline constexpr TDesignPlace DownloadedTotalLabel{"DownloadedTotalLabel", "StatGroupBox", 15, 56, 117, 13};
inline constexpr TDesignPlace HtmlSizeTotalLabel{"HtmlSizeTotalLabel", "StatGroupBox", 39, 72, 88, 13};
inline constexpr TDesignPlace ProgressLabel{"ProgressLabel", "StatGroupBox", 235, 72, 53, 13};
inline constexpr TDesignPlace ImagesSizeTotalLabel{"ImagesSizeTotalLabel", "StatGroupBox", 39, 88, 102, 13};
inline constexpr TDesignPlace ImagesTotalLabel{"ImagesTotalLabel", "StatGroupBox", 249, 88, 39, 13};
inline constexpr TDesignPlace TimeElapsedLabel{"TimeElapsedLabel", "StatGroupBox", 15, 109, 83, 13};
inline constexpr TDesignPlace TimeRemainLabel{"TimeRemainLabel", "StatGroupBox", 143, 109, 146, 13};

// Every control above, in the order the window makes them.
inline constexpr TDesignPlace Controls[] = {
    KelvoImage,
    KelvoLabel,
    GraphPanel,
    MailLabel,
    SettingsButton,
    ExitButton,
    Label5,
    StatusLabel,
    StartButton,
    StopButton,
    ProgressBar,
    IntervalGroupBox,
    Label2,
    FromIntervalSpinEdit,
    Label3,
    ToIntervalSpinEdit,
    Label4,
    Label6,
    DirectoryEdit,
    BrowseButton,
    OpenCopyLabel,
    StatGroupBox,
    SpeedLabel,
    MaxSpeedLabel,
    SpeedProgressBar,
    DownloadedTotalLabel,
    HtmlSizeTotalLabel,
    ProgressLabel,
    ImagesSizeTotalLabel,
    ImagesTotalLabel,
    TimeElapsedLabel,
    TimeRemainLabel,
};

} // namespace kelvo::MainFormPlaces
