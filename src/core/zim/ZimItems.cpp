#include "zim/ZimItems.h"

#include "text/Cp1251.h"

#include <zim/writer/contentProvider.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace kelvo {
namespace {

class TIndexData : public zim::writer::IndexData {
public:
    explicit TIndexData(std::shared_ptr<const TZimIndexText> text)
        : FText(std::move(text))
    {
    }

    bool hasIndexData() const override { return true; }
    std::string getTitle() const override { return FText->Title; }
    std::string getContent() const override { return FText->Text; }
    std::string getKeywords() const override { return {}; }
    std::uint32_t getWordCount() const override
    {
        const std::string& text = FText->Text;
        return static_cast<std::uint32_t>(text.empty() ? 0 : std::count(text.begin(), text.end(), ' ') + 1);
    }
    GeoPosition getGeoPosition() const override { return {false, 0.0, 0.0}; }

private:
    std::shared_ptr<const TZimIndexText> FText;
};

class TPageItem : public zim::writer::Item {
public:
    explicit TPageItem(TZimPageEntry entry)
        : FPath(std::move(entry.Path))
        , FTitle(std::move(entry.Title))
        , FHtml(std::make_shared<const std::string>(std::move(entry.Html)))
        , FFront(entry.Front)
        , FIndex(std::move(entry.Index))
    {
    }

    std::string getPath() const override { return FPath; }
    std::string getTitle() const override { return FTitle; }
    std::string getMimeType() const override { return "text/html"; }
    std::unique_ptr<zim::writer::ContentProvider> getContentProvider() const override
    {
        return std::make_unique<zim::writer::SharedStringProvider>(FHtml);
    }
    std::shared_ptr<zim::writer::IndexData> getIndexData() const override
    {
        if (!FIndex)
            return nullptr;
        return std::make_shared<TIndexData>(FIndex);
    }
    zim::writer::Hints getHints() const override
    {
        return {{zim::writer::COMPRESS, 1}, {zim::writer::FRONT_ARTICLE, FFront ? 1 : 0}};
    }

private:
    std::string FPath;
    std::string FTitle;
    std::shared_ptr<const std::string> FHtml;
    bool FFront;
    std::shared_ptr<const TZimIndexText> FIndex;
};

class TFileItem : public zim::writer::Item {
public:
    TFileItem(std::string path, std::string file)
        : FPath(std::move(path))
        , FFile(std::move(file))
    {
    }

    std::string getPath() const override { return FPath; }
    std::string getTitle() const override { return {}; }
    std::string getMimeType() const override { return ZimMimeType(FPath); }
    std::unique_ptr<zim::writer::ContentProvider> getContentProvider() const override
    {
        return std::make_unique<zim::writer::FileProvider>(FFile);
    }
    std::shared_ptr<zim::writer::IndexData> getIndexData() const override { return nullptr; }
    zim::writer::Hints getHints() const override { return {{zim::writer::FRONT_ARTICLE, 0}}; }

private:
    std::string FPath;
    std::string FFile;
};

} // namespace

std::shared_ptr<zim::writer::Item> ZimPageItem(TZimPageEntry entry)
{
    return std::make_shared<TPageItem>(std::move(entry));
}

std::shared_ptr<zim::writer::Item> ZimFileItem(const std::string& path, const QString& file)
{
    const QByteArray local = QFile::encodeName(file);
    return std::make_shared<TFileItem>(path, std::string(local.constData(), static_cast<std::size_t>(local.size())));
}

std::string ZimMimeType(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> Types{{
        {"gif", "image/gif"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"jpe", "image/jpeg"},
        {"png", "image/png"},
        {"ico", "image/x-icon"},
        {"bmp", "image/bmp"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"css", "text/css"},
        {"js", "application/javascript"},
        {"txt", "text/plain"},
        {"html", "text/html"},
        {"htm", "text/html"},
    }};
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return "application/octet-stream";
    const std::string extension = AsciiLowerCase(path.substr(dot + 1));
    for (const auto& [known, type] : Types)
        if (extension == known)
            return std::string(type);
    return "application/octet-stream";
}

} // namespace kelvo
