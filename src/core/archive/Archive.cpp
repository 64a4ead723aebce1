#include "archive/Archive.h"

#include "archive/ImageMap.h"
#include "archive/PictureNames.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <exception>

namespace kelvo {
namespace {

constexpr std::string_view StylesPath = "/wog/styles";
constexpr std::string_view ImagesPath = "/wog/img";
const QString ImageCacheLogName = QStringLiteral("ImageCache.log");

struct TShippedFile {
    std::string_view Resource;
    std::string_view FileName;
};

// Written in this order.
constexpr std::array<TShippedFile, 2> ShippedFiles = {{
    {"MAIN_CSS", StylesheetFileName},
    {"FAVICON_ICO", IconFileName},
}};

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
        const QString pictures = PictureFolderPath(folder);
        CreateFolder(pictures);
        for (const TShippedFile& shipped : ShippedFiles) {
            const std::string bytes = ResourceBytes(shipped.Resource);
            if (bytes.empty())
                return false;
            WriteWholeFile(
                JoinPath(pictures,
                         QString::fromLatin1(shipped.FileName.data(), static_cast<qsizetype>(shipped.FileName.size()))),
                bytes);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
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

void RemoveLeftovers(const TFolderLock& lock)
{
    for (const QString& folder : FoldersOfTheCopy(lock.Folder()))
        lock.RemovePartialFiles(folder);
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

void SavePage(std::string& page, int section, std::int32_t number, const QString& folder, const TImageMap& map,
              std::string_view siteBaseAddress)
{
    CreateFolder(SectionFolderPath(folder, section));
    RewriteLinks(page, map, siteBaseAddress);
    WriteWholeFile(PagePath(folder, TArticle{section, static_cast<std::uint32_t>(number)}), page);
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
