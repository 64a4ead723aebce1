// The settings dialog's design: its fixed client size and where each of its
// controls sits within its parent.  TSettingsForm is built from this table,
// and its tests check the built dialog against it.
#pragma once

#include "widgets/Place.h"

namespace kelvo::SettingsFormPlaces {

// The dialog: only its size counts; it is centred over the main window.
// The third column (the site and carrying on) widens the first design of
// 323 x 177; the first two columns are as they were.
inline constexpr TDesignPlace Window{"SettingsForm", nullptr, 0, 0, 521, 177};

inline constexpr TDesignPlace PathsGroupBox{"PathsGroupBox", "SettingsForm", 8, 8, 145, 163};
inline constexpr TDesignPlace PathsCheckListBox{"PathsCheckListBox", "PathsGroupBox", 8, 16, 129, 139};
inline constexpr TDesignPlace PicturesGroupBox{"PicturesGroupBox", "SettingsForm", 160, 8, 153, 89};
inline constexpr TDesignPlace GifCheckBox{"GifCheckBox", "PicturesGroupBox", 16, 16, 97, 17};
inline constexpr TDesignPlace JpegCheckBox{"JpegCheckBox", "PicturesGroupBox", 16, 40, 97, 17};
inline constexpr TDesignPlace PngCheckBox{"PngCheckBox", "PicturesGroupBox", 16, 64, 97, 17};
inline constexpr TDesignPlace Label1{"Label1", "SettingsForm", 160, 104, 131, 13};
inline constexpr TDesignPlace BufferSizeComboBox{"BufferSizeComboBox", "SettingsForm", 160, 120, 153, 21};
inline constexpr TDesignPlace OkButton{"OkButton", "SettingsForm", 160, 147, 75, 25};
inline constexpr TDesignPlace CancelButton{"CancelButton", "SettingsForm", 240, 147, 75, 25};

inline constexpr TDesignPlace SiteGroupBox{"SiteGroupBox", "SettingsForm", 320, 8, 193, 89};
inline constexpr TDesignPlace SiteUrlEdit{"SiteUrlEdit", "SiteGroupBox", 8, 20, 177, 21};
// Why a site address was refused, or the environment's address that
// overrides the stored one.
inline constexpr TDesignPlace SiteUrlNoteLabel{"SiteUrlNoteLabel", "SiteGroupBox", 8, 44, 177, 39};
inline constexpr TDesignPlace ContinueCheckBox{"ContinueCheckBox", "SettingsForm", 320, 104, 193, 17};

// Every control above, in the order the dialog makes them.
inline constexpr TDesignPlace Controls[] = {
    PathsGroupBox,    PathsCheckListBox,  PicturesGroupBox, GifCheckBox,  JpegCheckBox, PngCheckBox,
    Label1,           BufferSizeComboBox, OkButton,         CancelButton, SiteGroupBox, SiteUrlEdit,
    SiteUrlNoteLabel, ContinueCheckBox,
};

} // namespace kelvo::SettingsFormPlaces
