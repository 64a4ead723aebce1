#include "archive/Archive.h"

#include "archive/ImageMap.h"
#include "fs/FileSystem.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "text/Cp1251.h"
#include "text/UrlFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <exception>

namespace kelvo {
namespace {

constexpr std::string_view PictureFolderName = "images";
constexpr std::string_view PictureFolderLink = "../images";
constexpr std::string_view StylesPath = "/wog/styles";
constexpr std::string_view ImagesPath = "/wog/img";
const QString ImageCacheLogName = QStringLiteral("ImageCache.log");

struct TShippedFile {
    std::string_view Resource;
    const char* FileName;
};

// Written in this order.
constexpr std::array<TShippedFile, 2> ShippedFiles = {{
    {"MAIN_CSS", "main.css"},
    {"FAVICON_ICO", "favicon.ico"},
}};

TImageMap& TheImageMap()
{
    if (!ImageMap)
        ImageMap = std::make_unique<TImageMap>();
    return *ImageMap;
}

QString PictureFolder(const QString& folder)
{
    return JoinPath(folder, QString::fromLatin1(PictureFolderName));
}

bool IsForbiddenInFileName(unsigned char c) noexcept
{
    switch (c) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return c < 32;
    }
}

// CON, PRN, AUX, NUL, COM0..COM9, LPT0..LPT9, CONIN$, CONOUT$, in any case.
bool IsWindowsDeviceName(std::string_view base)
{
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    const std::string upper = AsciiUpperCase(base);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$"
        || upper == "CONOUT$")
        return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT"))
        && upper[3] >= '0' && upper[3] <= '9';
}

} // namespace

std::string SafePictureFileName(std::string_view fileName)
{
    std::string name(fileName);
    for (char& c : name)
        if (IsForbiddenInFileName(static_cast<unsigned char>(c)))
            c = '_';
    for (auto it = name.rbegin(); it != name.rend() && (*it == '.' || *it == ' '); ++it)
        *it = '_';
    if (IsWindowsDeviceName(std::string_view(name).substr(0, name.find('.'))))
        name.insert(name.begin(), '_');
    return name;
}

QString LocalPictureName(std::string_view fileName)
{
    return FromCp1251(SafePictureFileName(fileName));
}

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
        PrepareOutputFolder(pictures);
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

void RegisterPictures(std::vector<std::string>& list)
{
    TImageMap& map = TheImageMap();
    const std::string& base = SiteBaseAddress();
    std::vector<std::string> fetch;
    fetch.reserve(list.size());
    // From the last reference to the first, as the map's entries are made in
    // that order; the list keeps the scanner's order.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        std::string& reference = *it;
        if (map.Find(reference))
            continue;
        const std::string localName = SafePictureFileName(ExtractUrlFileName(reference));
        if (localName.empty())
            continue; // names a folder, not a picture: nothing to save it as
        map.Add(reference, std::string(PictureFolderLink) + '/' + localName);
        if (reference.starts_with('/'))
            fetch.push_back(base + reference);
        else
            fetch.push_back(std::move(reference));
    }
    list.assign(std::make_move_iterator(fetch.rbegin()), std::make_move_iterator(fetch.rend()));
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

void RewriteLinks(std::string& page)
{
    page = RewrittenLinks(page, TheImageMap(), SiteBaseAddress());
}

void SavePage(std::string& page, int section, std::int32_t number, const QString& folder)
{
    const std::string_view path = SectionPaths.at(static_cast<std::size_t>(section));
    const QString sectionFolder =
        JoinPath(folder, QString::fromLatin1(path.data(), static_cast<qsizetype>(path.size())));
    PrepareOutputFolder(sectionFolder);
    RewriteLinks(page);
    WriteWholeFile(JoinPath(sectionFolder, QString::number(number) + QStringLiteral(".html")), page);
}

void SavePicture(const std::string& picture, const QString& folder, const std::string& address)
{
    const QString pictures = PictureFolder(folder);
    PrepareOutputFolder(pictures);
    const QString name = LocalPictureName(ExtractUrlFileName(address));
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

void SaveImageCacheLog(const QString& programFolder, const QString& dataFolder)
{
    if (!ImageMap)
        return;
    const std::string text = ImageMap->Text();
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

void SaveImageCacheLog()
{
    SaveImageCacheLog(ProgramFolder(), UserDataFolder());
}

} // namespace kelvo
