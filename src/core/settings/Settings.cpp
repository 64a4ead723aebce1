#include "settings/Settings.h"

#include "settings/PerUserStore.h"

namespace kelvo {
namespace {

QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

const QString Group = Latin1(SettingsGroup);
const QString PicturesName = Latin1(PicturesSetting.Name);
const QString BufferSizeName = Latin1(BufferSizeSetting.Name);
const QString SectionsName = Latin1(SectionsSetting.Name);
const QString SiteUrlName = Latin1(SiteUrlSetting.Name);
const QString OfflineLibraryName = Latin1(OfflineLibrarySetting.Name);
const QString ContinueCopyName = Latin1(ContinueCopySetting.Name);

// Tests only the bits below Size, so a stored value with higher bits still loads without them:
// with three members, 13 (binary 1101) gives members 0 and 2, which SetToInteger turns into 5.
template <typename Set, int Size>
Set SetFromInteger(std::int32_t value)
{
    Set set;
    for (int i = 0; i < Size; ++i)
        if ((static_cast<std::uint32_t>(value) >> i) & 1u)
            set.Include(i);
    return set;
}

template <typename Set, int Size>
std::int32_t SetToInteger(Set set)
{
    std::uint32_t value = 0;
    for (int i = 0; i < Size; ++i)
        if (set.Contains(i))
            value |= 1u << i;
    return static_cast<std::int32_t>(value);
}

} // namespace

TSettings::TSettings(TStoreAccess access)
    : FAccess(access)
{
    Load();
}

TSettings::~TSettings()
{
    if (FAccess == TStoreAccess::ReadWrite)
        Save();
}

void TSettings::Load()
{
    const TPerUserStore store;
    if (!store.HasGroup(Group))
        return;
    if (auto value = store.ReadInteger(Group, PicturesName))
        Pictures = PicturesFromInteger(*value);
    if (auto value = store.ReadInteger(Group, BufferSizeName))
        BufferSize = *value;
    if (auto value = store.ReadInteger(Group, SectionsName))
        Sections = SectionsFromInteger(*value);
    if (auto value = store.ReadString(Group, SiteUrlName); value && !value->isEmpty())
        SiteUrl = *value;
    if (auto value = store.ReadInteger(Group, OfflineLibraryName))
        OfflineLibrary = *value != 0;
    if (auto value = store.ReadInteger(Group, ContinueCopyName))
        ContinueCopy = *value != 0;
    FLoadedSiteUrl = SiteUrl;
}

void TSettings::Save() const
{
    TPerUserStore store;
    store.WriteInteger(Group, PicturesName, PicturesToInteger(Pictures));
    store.WriteInteger(Group, BufferSizeName, BufferSize);
    store.WriteInteger(Group, SectionsName, SectionsToInteger(Sections));
    store.WriteInteger(Group, ContinueCopyName, ContinueCopy ? 1 : 0);
    const std::optional<QString> siteUrl = SiteUrl && !SiteUrl->isEmpty() ? SiteUrl : std::nullopt;
    if (siteUrl != FLoadedSiteUrl) {
        if (siteUrl)
            store.WriteString(Group, SiteUrlName, *siteUrl);
        else
            store.Remove(Group, SiteUrlName);
    }
    store.Flush(); // a store that cannot be written loses the choices silently
}

TPictureSet PicturesFromInteger(std::int32_t value)
{
    return SetFromInteger<TPictureSet, PictureTypeCount>(value);
}

std::int32_t PicturesToInteger(TPictureSet set)
{
    return SetToInteger<TPictureSet, PictureTypeCount>(set);
}

TSectionSet SectionsFromInteger(std::int32_t value)
{
    return SetFromInteger<TSectionSet, SectionCount>(value);
}

std::int32_t SectionsToInteger(TSectionSet set)
{
    return SetToInteger<TSectionSet, SectionCount>(set);
}

bool FirstSection(TSectionSet sections, int& Section)
{
    for (int i = 0; i < SectionCount; ++i) {
        if (sections.Contains(i)) {
            Section = i;
            return true;
        }
    }
    return false;
}

// Section is both the position and the result: start with FirstSection, then repeat until false.
// With sections 0, 1 and 6 enabled, 0 leads to 1, 1 to 6, and 6 ends the walk.
bool NextSection(TSectionSet sections, int& Section)
{
    if (Section >= SectionCount - 1)
        return false;
    for (int i = Section + 1; i < SectionCount; ++i) {
        if (sections.Contains(i)) {
            Section = i;
            return true;
        }
    }
    return false;
}

std::vector<std::string> PictureMasksOf(TPictureSet pictures)
{
    std::vector<std::string> masks;
    for (int i = 0; i < PictureTypeCount; ++i)
        if (pictures.Contains(i))
            masks.emplace_back(PictureMasks[static_cast<std::size_t>(i)]);
    return masks;
}

} // namespace kelvo
