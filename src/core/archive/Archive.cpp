#include "archive/Archive.h"

#include "archive/ImageMap.h"
#include "archive/PictureFolderIndex.h"
#include "archive/PictureNames.h"
#include "fs/FileSystem.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"
#include "text/UrlFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <exception>
#include <optional>
#include <unordered_set>

namespace kelvo {
namespace {

constexpr std::string_view PictureFolderName = "images";
constexpr std::string_view StylesPath = "/wog/styles";
constexpr std::string_view ImagesPath = "/wog/img";
const QString ImageCacheLogName = QStringLiteral("ImageCache.log");

// The registration reports after every so many references.
constexpr std::size_t RegisterProgressStep = 1024;

struct TShippedFile {
    std::string_view Resource;
    const char* FileName;
};

// Written in this order.
constexpr std::array<TShippedFile, 2> ShippedFiles = {{
    {"MAIN_CSS", "main.css"},
    {"FAVICON_ICO", "favicon.ico"},
}};

QString PictureFolder(const QString& folder)
{
    return JoinPath(folder, QString::fromLatin1(PictureFolderName));
}

QString SectionFolder(const QString& folder, int section)
{
    const std::string_view path = SectionPaths.at(static_cast<std::size_t>(section));
    return JoinPath(folder, QString::fromLatin1(path.data(), static_cast<qsizetype>(path.size())));
}

} // namespace

std::string ResourceBytes(std::string_view name)
{
    QFile file(QStringLiteral(":/") + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool SaveResources(const QString& folder)
{
    try {
        const QString pictures = PictureFolder(folder);
        CreateFolder(pictures);
        for (const TShippedFile& shipped : ShippedFiles) {
            const std::string bytes = ResourceBytes(shipped.Resource);
            if (bytes.empty())
                return false;
            WriteWholeFile(JoinPath(pictures, QString::fromLatin1(shipped.FileName)), bytes);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void RegisterPictures(std::vector<std::string>& list, const std::vector<std::string>& spellings,
                      const std::function<void()>& onProgress, TImageMap& map, std::string_view siteBaseAddress,
                      TPictureFolderIndex* folderIndex)
{
    const std::string base(siteBaseAddress);
    std::size_t steps = 0;
    const auto step = [&] {
        if (onProgress && ++steps % RegisterProgressStep == 0)
            onProgress();
    };
    const auto keepSpelling = [&](const std::string& reference) {
        if (const std::string* value = map.Find(reference))
            map.AddSpelling(reference, *value);
    };

    // Which references are new is decided from the last to the first, as
    // the map's entries are made in that order (of two spellings of one
    // name in the list, the later one is entered and the earlier one kept
    // as its spelling).  The new ones then claim their file names from the
    // first to the last, so that an earlier reference keeps the plain name.
    std::vector<bool> isNew(list.size(), false);
    {
        std::unordered_set<std::string> entered;
        entered.reserve(list.size());
        for (std::size_t i = list.size(); i-- > 0;) {
            step();
            const std::string& reference = list[i];
            // A reference ending in "/" names no file to save it as; one
            // beyond the longest is no picture's.
            if (reference.size() > MaxPictureReferenceLength || map.Find(reference)
                || ExtractUrlFileName(reference).empty())
                continue;
            isNew[i] = entered.insert(LowerCase1251(reference)).second;
        }
    }
    std::vector<std::string> fetch;
    std::vector<std::string> dropped;
    for (std::size_t i = 0; i < list.size(); ++i) {
        step();
        std::string& reference = list[i];
        if (!isNew[i]) {
            dropped.push_back(std::move(reference));
            continue;
        }
        std::string address = reference.starts_with('/') ? base + reference : reference;
        std::string wanted = SafePictureFileName(ExtractUrlFileName(reference));
        std::function<bool(const std::string&)> heldByFolder;
        const std::string path = folderIndex ? SitePath(reference, base) : std::string();
        if (folderIndex) {
            if (std::optional<std::string> known = folderIndex->FileOf(path); known && !path.empty())
                wanted = std::move(*known);
            heldByFolder = [&](const std::string& name) { return folderIndex->HeldAgainst(name, path); };
        }
        const std::string file = map.ClaimFile(wanted, address, NumberedPictureFileName, heldByFolder);
        if (folderIndex)
            folderIndex->Record(path, file);
        map.Add(reference, PictureLink(file));
        fetch.push_back(std::move(address));
    }
    // A reference dropped as another spelling of a known name still has to
    // be rewritten: it gets that name's value under its own spelling.
    for (const std::string& reference : dropped) {
        step();
        keepSpelling(reference);
    }
    for (const std::string& spelling : spellings) {
        step();
        keepSpelling(spelling);
    }
    list = std::move(fetch);
}

void RegisterPictures(std::vector<std::string>& list, TImageMap& map, std::string_view siteBaseAddress)
{
    RegisterPictures(list, {}, {}, map, siteBaseAddress);
}

std::string RewrittenLinks(std::string_view page, const TImageMap& map, std::string_view siteBaseAddress)
{
    const std::string absoluteImages = std::string(siteBaseAddress) + std::string(ImagesPath);

    // The bytes at which one of the four rules can apply; all others are
    // copied without a lookup.
    std::array<bool, 256> mayBegin{};
    for (int c = 0; c < 256; ++c)
        mayBegin[c] = map.CanBeginName(static_cast<char>(c));
    mayBegin[static_cast<unsigned char>(StylesPath.front())] = true;
    mayBegin[static_cast<unsigned char>(absoluteImages.front())] = true;

    std::string result;
    result.reserve(page.size() + page.size() / 8);
    std::size_t copied = 0; // page[0, copied) is in result
    std::size_t at = 0;
    auto replace = [&](std::size_t length, std::string_view by) {
        result.append(page.substr(copied, at - copied));
        result.append(by);
        at += length;
        copied = at;
    };

    while (at < page.size()) {
        if (!mayBegin[static_cast<unsigned char>(page[at])]) {
            ++at;
            continue;
        }
        const std::string_view rest = page.substr(at);
        std::size_t length = 0;
        if (const std::string* value = map.LongestNameAt(rest, length)) {
            replace(length, *value);
        } else if (!siteBaseAddress.empty() && rest.starts_with(siteBaseAddress)
                   && (value = map.LongestNameAt(rest.substr(siteBaseAddress.size()), length))) {
            replace(siteBaseAddress.size() + length, *value);
        } else if (rest.starts_with(StylesPath)) {
            replace(StylesPath.size(), PictureFolderLink);
        } else if (rest.starts_with(absoluteImages)) {
            replace(absoluteImages.size(), PictureFolderLink);
        } else {
            ++at;
        }
    }
    result.append(page.substr(copied));
    return result;
}

void RewriteLinks(std::string& page, const TImageMap& map, std::string_view siteBaseAddress)
{
    page = RewrittenLinks(page, map, siteBaseAddress);
}

QString PagePath(const QString& folder, int section, std::int64_t number)
{
    return JoinPath(SectionFolder(folder, section), QString::number(number) + QStringLiteral(".html"));
}

QString PictureFolderPath(const QString& folder)
{
    return PictureFolder(folder);
}

void RemoveLeftovers(const TFolderLock& lock)
{
    lock.RemovePartialFiles(lock.Folder());
    lock.RemovePartialFiles(PictureFolder(lock.Folder()));
    for (std::size_t section = 0; section < SectionPaths.size(); ++section)
        lock.RemovePartialFiles(SectionFolder(lock.Folder(), static_cast<int>(section)));
}

std::string SitePath(std::string_view reference, std::string_view siteBaseAddress)
{
    if (reference.starts_with('/'))
        return std::string(reference);
    if (!siteBaseAddress.empty() && reference.starts_with(siteBaseAddress)
        && reference.substr(siteBaseAddress.size()).starts_with('/'))
        return std::string(reference.substr(siteBaseAddress.size()));
    return {};
}

QString PicturePath(const QString& folder, std::string_view address, const TImageMap& map)
{
    return JoinPath(PictureFolder(folder), PictureName(address, map));
}

QString PictureName(std::string_view address, const TImageMap& map)
{
    if (const std::string* claimed = map.ClaimedFile(address))
        return FromCp1251(*claimed);
    return LocalPictureName(ExtractUrlFileName(address));
}

void SavePage(std::string& page, int section, std::int32_t number, const QString& folder, const TImageMap& map,
              std::string_view siteBaseAddress)
{
    CreateFolder(SectionFolder(folder, section));
    RewriteLinks(page, map, siteBaseAddress);
    WriteWholeFile(PagePath(folder, section, number), page);
}

void SavePicture(const std::string& picture, const QString& folder, const std::string& address, const TImageMap& map)
{
    const QString pictures = PictureFolder(folder);
    CreateFolder(pictures);
    const QString name = PictureName(address, map);
    if (name.isEmpty())
        throw TFileError(pictures, QStringLiteral("the picture's address names no file"));
    WriteWholeFile(JoinPath(pictures, name), picture);
}

// A program in a "bin" folder is installed (/usr/bin, ~/.local/bin, an
// installer's ...\kelvo32\bin): such a folder holds the programs of a
// prefix, never their data, even where the user may write to it.
namespace {
bool IsInstalledProgramFolder(const QString& folder)
{
    return QFileInfo(QDir::cleanPath(folder)).fileName().compare(QLatin1String("bin"), Qt::CaseInsensitive) == 0;
}
} // namespace

void SaveImageCacheLog(const TImageMap& map, const QString& programFolder, const QString& dataFolder)
{
    const std::string text = map.Text();
    if (!IsInstalledProgramFolder(programFolder)) {
        try {
            WriteWholeFile(JoinPath(programFolder, ImageCacheLogName), text);
            return;
        } catch (const std::exception&) {
            // A program folder that is not ours to write: the user's data
            // folder takes the log instead.
        }
    }
    try {
        QDir().mkpath(dataFolder);
        WriteWholeFile(JoinPath(dataFolder, ImageCacheLogName), text);
    } catch (const std::exception&) {
        // The log is a courtesy; its failure is silent.
    }
}

void SaveImageCacheLog(const TImageMap& map)
{
    SaveImageCacheLog(map, ProgramFolder(), UserDataFolder());
}

} // namespace kelvo
