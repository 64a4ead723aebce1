#include "archive/Archive.h"

#include "archive/ImageMap.h"
#include "archive/PictureFolderIndex.h"
#include "fs/FileSystem.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"
#include "text/Numbers.h"
#include "text/UrlFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <exception>
#include <unordered_set>

namespace kelvo {
namespace {

constexpr std::string_view PictureFolderName = "images";
constexpr std::string_view PictureFolderLink = "../images";
constexpr std::string_view StylesPath = "/wog/styles";
constexpr std::string_view ImagesPath = "/wog/img";
const QString ImageCacheLogName = QStringLiteral("ImageCache.log");

// The longest file name that every file system the program writes to takes:
// 255 bytes of UTF-8 (Linux); a name within it has at most 255 UTF-16 units
// (Windows) too.
constexpr std::size_t MaxFileNameBytes = 255;
// A longer ending after the last "." is not an extension worth keeping when
// a name is shortened.
constexpr std::size_t MaxExtensionBytes = 32;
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

// The bytes that the Windows-1251 byte c takes in UTF-8.
std::size_t Utf8Size(char c)
{
    static const std::array<unsigned char, 256> sizes = [] {
        std::array<unsigned char, 256> table{};
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            table[static_cast<std::size_t>(b)] =
                static_cast<unsigned char>(FromCp1251(std::string_view(&byte, 1)).toUtf8().size());
        }
        return table;
    }();
    return sizes[static_cast<unsigned char>(c)];
}

std::size_t Utf8Size(std::string_view text)
{
    std::size_t size = 0;
    for (const char c : text)
        size += Utf8Size(c);
    return size;
}

// The longest start of text that takes at most room bytes of UTF-8.
std::string_view Utf8Prefix(std::string_view text, std::size_t room)
{
    std::size_t used = 0;
    std::size_t keep = 0;
    while (keep < text.size() && used + Utf8Size(text[keep]) <= room)
        used += Utf8Size(text[keep++]);
    return text.substr(0, keep);
}

// The extension of a file name: from its last "." on, when that "." is not
// its first character and what follows is short enough to be one.
std::string_view Extension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || Utf8Size(name.substr(dot)) > MaxExtensionBytes)
        return {};
    return name.substr(dot);
}

// name + suffix before name's extension, the part before the extension cut
// so that the whole fits the longest file name.
std::string WithSuffix(std::string_view name, std::string_view suffix)
{
    const std::string_view extension = Extension(name);
    const std::string_view base = name.substr(0, name.size() - extension.size());
    const std::size_t fixed = Utf8Size(suffix) + Utf8Size(extension);
    std::string result(Utf8Prefix(base, MaxFileNameBytes > fixed ? MaxFileNameBytes - fixed : 0));
    result += suffix;
    result += extension;
    return result;
}

// The name cut to the longest file name, its extension kept; a name without
// one is cut at its end.
std::string Fitted(std::string_view name)
{
    if (Utf8Size(name) <= MaxFileNameBytes)
        return std::string(name);
    return WithSuffix(name, {});
}

// Trailing dots and blanks, which Windows would drop, become "_".
void ReplaceTrailingDots(std::string& name)
{
    for (auto it = name.rbegin(); it != name.rend() && (*it == '.' || *it == ' '); ++it)
        *it = '_';
}

// Every "%" with two hexadecimal digits becomes the byte they give; any
// other "%" stays.
std::string PercentDecoded(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            result.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

// True for the bytes that a link must carry percent-encoded so that a
// browser takes them as part of the file name: blanks and controls, "%"
// itself, what would end the path ("?", "#") or the attribute, and what is
// no plain URL character.  Bytes from 128 on stay: the browser reads them in
// the page's code page, the one that names the file on disk.
bool EncodedInLink(unsigned char c) noexcept
{
    constexpr std::string_view special = "\"#%&'<>?\\^`{|}";
    return c <= 0x20 || c == 0x7F || special.find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

namespace {

// The name made safe on Windows and Linux alike (see SafePictureFileName),
// without decoding.
std::string SanitisedFileName(std::string name)
{
    for (char& c : name)
        if (IsForbiddenInFileName(static_cast<unsigned char>(c)))
            c = '_';
    name = Fitted(name);
    ReplaceTrailingDots(name);
    if (IsWindowsDeviceName(std::string_view(name).substr(0, name.find('.')))) {
        name.insert(name.begin(), '_');
        name = Fitted(name);
        ReplaceTrailingDots(name);
    }
    return name;
}

} // namespace

std::string SafePictureFileName(std::string_view fileName)
{
    return SanitisedFileName(PercentDecoded(fileName));
}

bool IsSafePictureFileName(std::string_view name)
{
    return !name.empty() && SanitisedFileName(std::string(name)) == name;
}

std::string PictureFileOfLink(std::string_view value)
{
    const std::string prefix = std::string(PictureFolderLink) + '/';
    if (!value.starts_with(prefix))
        return {};
    std::string name = PercentDecoded(value.substr(prefix.size()));
    if (!IsSafePictureFileName(name) || PictureLink(name) != value)
        return {};
    return name;
}

std::string NumberedPictureFileName(std::string_view fileName, int number)
{
    return WithSuffix(fileName, "_" + std::to_string(number));
}

std::string PictureLink(std::string_view fileName)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string link(PictureFolderLink);
    link += '/';
    for (const char c : fileName) {
        const auto byte = static_cast<unsigned char>(c);
        if (EncodedInLink(byte)) {
            link += '%';
            link += Hex[byte >> 4];
            link += Hex[byte & 15];
        } else {
            link += c;
        }
    }
    return link;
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
            if (map.Find(reference) || ExtractUrlFileName(reference).empty())
                continue; // a reference ending in "/" names no file to save it as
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
            if (const std::string* known = folderIndex->FileOf(path); known && !path.empty())
                wanted = *known;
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
    PrepareOutputFolder(SectionFolder(folder, section));
    RewriteLinks(page, map, siteBaseAddress);
    WriteWholeFile(PagePath(folder, section, number), page);
}

void SavePicture(const std::string& picture, const QString& folder, const std::string& address,
    const TImageMap& map)
{
    const QString pictures = PictureFolder(folder);
    PrepareOutputFolder(pictures);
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
