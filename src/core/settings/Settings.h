// The settings of a run: which site sections are searched, which picture
// types are downloaded and how large the read buffer of a transfer is, with
// the two tables that give sections and picture types their identity.
//
// A settings object loads itself from the per-user store when it is made
// and, unless ReadOnly, saves itself when it is freed.  The program's one is
// made at start-up and freed at exit (TProgram, run/Lifecycle.h); between
// the two only the settings dialog changes it, and the command line lays its
// options over it in memory.  A test makes as many as it likes.
#pragma once

#include "settings/SettingDeclarations.h"
#include "settings/SmallSet.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

inline constexpr int SectionCount = 10;
inline constexpr int PictureTypeCount = 3;

// The section table, in the order in which a run tries the sections: the
// path segment in page addresses and output folders, and the title shown in
// the settings dialog (UTF-8).
inline constexpr std::array<std::string_view, SectionCount> SectionPaths = {
    "creo", "news", "skazki", "polemika", "sport", "ask", "politsru", "books", "movie", "fzr",
};
inline constexpr std::array<std::string_view, SectionCount> SectionTitles = {
    "Креативы",         "Новости",   "Наши сказки",   "Полемика",        "Спорт на Кельво",
    "Вопросы и ответы", "Полит.сру", "Книжная полка", "Спешите видеть!", "Фкусно жрать",
};

// The picture mask table: the file masks of the picture types.
inline constexpr std::array<std::string_view, PictureTypeCount> PictureMasks = {
    "*.gif",
    "*.jpg",
    "*.png",
};

using TPictureSet = TSmallSet<PictureTypeCount, std::uint8_t>;
using TSectionSet = TSmallSet<SectionCount, std::uint16_t>;

// Stored forms: bit i for member i; bits beyond the set are ignored on the
// way in and never written.
TPictureSet PicturesFromInteger(std::int32_t value);
std::int32_t PicturesToInteger(TPictureSet set);
TSectionSet SectionsFromInteger(std::int32_t value);
std::int32_t SectionsToInteger(TSectionSet set);

// Whether the settings object writes itself back when it is freed: the
// window's does; a run from the command line only reads the store.
enum class TStoreAccess {
    ReadWrite,
    ReadOnly,
};

class TSettings {
public:
    // The defaults, then Load from the per-user store.
    explicit TSettings(TStoreAccess access = TStoreAccess::ReadWrite);
    // Save to the per-user store, unless made ReadOnly.
    ~TSettings();
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    // The defaults are those of SettingDeclarations.h.
    TPictureSet Pictures = PicturesFromInteger(PicturesSetting.Default);
    std::int32_t BufferSize = BufferSizeSetting.Default; // bytes per read
    TSectionSet Sections = SectionsFromInteger(SectionsSetting.Default);

    // The site address stored as "SiteUrl" (a text), when there is one and it
    // is not empty.  The settings dialog sets it; Save writes it (or removes
    // it, when it was emptied) only when it differs from what Load found, so
    // that a value written into the store meanwhile stays.
    std::optional<QString> SiteUrl;

    // Whether a run makes the copy an offline library: the links between
    // the saved articles pointed into the copy, and its index written
    // (stored as "OfflineLibrary", 0 for off).  Read only: there is no
    // control for it, and Save leaves it in the store as it was found.
    bool OfflineLibrary = OfflineLibrarySetting.Default != 0;

    // Whether a run from the window carries on the copy in its folder,
    // skipping what the folder holds already (stored as "ContinueCopy", 0
    // for off).  The command line asks with --continue instead.
    bool ContinueCopy = ContinueCopySetting.Default != 0;

private:
    void Load();
    void Save() const;

    TStoreAccess FAccess;
    std::optional<QString> FLoadedSiteUrl;
};

// The section walk over the enabled sections.  FirstSection gives the
// smallest enabled index; NextSection the smallest enabled index above the
// given one, without wrapping.  Both leave the index alone when they answer false.
bool FirstSection(TSectionSet sections, int& Section);
bool NextSection(TSectionSet sections, int& Section);

// The file masks of the picture types in the set, in the table's order.
std::vector<std::string> PictureMasksOf(TPictureSet pictures);

} // namespace kelvo
