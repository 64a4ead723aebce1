// The search's reading of pages, its data files, and how the library step
// keeps them: what is text and what is a word, files that read back as
// written, damaged or hostile files refused and made anew from the pages,
// and work that stays with the shards of the pages saved.
#include "library/LibraryStep.h"
#include "search/SearchQuery.h"
#include "search/SearchShards.h"
#include "search/SearchText.h"
#include "search/SearchUpdate.h"
#include "search/WordStem.h"

#include "archive/Archive.h"
#include "fs/FileSystem.h"
#include "support/TempFolder.h"
#include "text/Cp1251.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

std::string Cp(const char* utf8)
{
    return ToCp1251(QString::fromUtf8(utf8));
}

std::vector<std::string> Cp(std::initializer_list<const char*> utf8)
{
    std::vector<std::string> texts;
    for (const char* text : utf8)
        texts.push_back(Cp(text));
    return texts;
}

TEST(SearchText, TheBodysVisibleTextIsTextAndNothingElse)
{
    struct TCase {
        const char* Page;
        const char* Title;
        const char* Text;
    };
    const TCase cases[] = {
        {"<html><head><title>Site :: Раздел :: Про &laquo;кота&raquo;</title><style>p{color:red}</style>"
         "<script>var cat = 'кот';</script></head><body><p>Мой  <b>КОТ</b>ик\r\n съел</p><p>котлету&nbsp;&mdash; "
         "да.</p>"
         "<!-- кот в комментарии --></body></html>",
         "Про «кота»", "Мой КОТик съел котлету — да."},
        // Tags that break no word, tags that do, attribute values with ">" inside.
        {"<p>Ко<i>т</i><br>ёжик <a href=\"/x?a>b\" title='>'>ссылка</a></p>", "", "Кот ёжик ссылка"},
        // A SCRIPT left open hides the rest; a "<" that opens no tag is text.
        {"1 < 2 <script>кот", "", "1 < 2"},
        // Numeric references, one outside the code page, references unknown or unended.
        {"&#1082;&#x43E;&#1090; &#9731; &bogus; &amp &lt;b&gt;", "", "кот &bogus; &amp <b>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Page);
        const TSearchPage page = SearchPageText(Cp(c.Page));
        EXPECT_EQ(page.Title, Cp(c.Title));
        EXPECT_EQ(page.Text, Cp(c.Text));
        EXPECT_TRUE(IsSearchText(page.Text));
    }
    // Bytes that are no text: controls, DEL, the code page's unassigned 0x98.
    EXPECT_EQ(SearchPageText("a\x01"
                             "b\x7F"
                             "c\x98"
                             "d")
                  .Text,
              "a b c d");
}

TEST(SearchText, WordsAreLettersAndDigitsInSmallLettersWithYoAsYe)
{
    EXPECT_EQ(SearchWords(Cp("ЁЛКА-Ёжик, ёж МоЙ KeLvO32 і Ґ ў; 2024г.")),
              Cp({"елка", "ежик", "еж", "мой", "kelvo32", "і", "ґ", "ў", "2024г"}));
    const std::string longWord(100, 'x');
    EXPECT_EQ(SearchWords(longWord), std::vector<std::string>{std::string(MaxSearchWordSize, 'x')});
    EXPECT_EQ(QueryWords(Cp("Кот КОТ котлета кот")), Cp({"кот", "котлета"}));
    // A page's words each once, sorted, from its title and its text; long
    // words that begin alike are one word.
    EXPECT_EQ(
        DistinctSearchWords({Cp("Кот и КОТЛЕТА"), Cp("котлета, кот; ёж ") + longWord + "y " + longWord + "z"}),
        (std::vector<std::string>{std::string(MaxSearchWordSize, 'x'), Cp("еж"), Cp("и"), Cp("кот"), Cp("котлета")}));
}

// The texts of a page's units.
std::vector<std::string> UnitTexts(const TSearchPage& page)
{
    std::vector<std::string> texts;
    for (const TTextUnit& unit : page.Units)
        texts.push_back(page.Text.substr(unit.Begin, unit.End - unit.Begin));
    return texts;
}

TEST(SearchText, UnitsAreBlocksAndTheLinksInThem)
{
    // Links and the text between them are units of their own; a line
    // break, a picture or a bold word stays in its block; a block without
    // a letter is none.
    const TSearchPage page = SearchPageText(
        Cp("<table><tr><td><a href=/a>Меню</a> | <a href=/b>Ещё меню</a></td></tr></table>"
           "<p>Текст <b>жирный</b> и <a href=/c>ссылка</a>, дальше<br>строка <img src=x.gif> и всё</p>"
           "<div> | &laquo; </div><li>пункт</li><!-- x -->"));
    EXPECT_EQ(UnitTexts(page), Cp({"Меню", "Ещё меню", "Текст жирный и", "ссылка", ", дальше строка и всё", "пункт"}));
    EXPECT_EQ(page.Units[0].Hash, UnitHashOf(Cp("МЕНЮ!")));
    EXPECT_EQ(page.Units[1].Hash, UnitHashOf(Cp("ёщё, меню")));
    EXPECT_NE(page.Units[1].Hash, UnitHashOf(Cp("Ещёменю")));
}

TEST(SearchFrame, AUnitIsTheFrameOnSixtyPercentOfTheSampleByTwoDeviations)
{
    struct TCase {
        std::uint32_t Pages; // in the sample
        std::uint32_t On;    // of them with the unit
        bool Frame;
    };
    const TCase cases[] = {{1, 1, false},   {5, 5, false},    {6, 6, true},      {6, 5, false},   {20, 17, true},
                           {20, 16, false}, {256, 170, true}, {256, 169, false}, {256, 256, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.On) + " of " + std::to_string(c.Pages));
        std::map<TArticle, std::vector<std::uint64_t>> sample;
        for (std::uint32_t n = 1; n <= c.Pages; ++n)
            sample[TArticle{0, n}] = n <= c.On ? std::vector<std::uint64_t>{7, 100 + n} : std::vector<std::uint64_t>{};
        EXPECT_EQ(FrameOf(sample), c.Frame ? TFrame{7} : TFrame{});
    }
    // The sample: the same articles whatever else the folder holds.
    std::vector<TArticle> held;
    for (std::uint32_t n = 1; n <= 2000; ++n)
        held.push_back(TArticle{static_cast<int>(n % 3), n});
    const std::vector<TArticle> sample = SampleArticles(held);
    EXPECT_EQ(sample.size(), FrameSampleSize);
    std::vector<TArticle> fewer = sample;
    for (std::uint32_t n = 1; n <= 2000; n += 7)
        if (!std::binary_search(sample.begin(), sample.end(), TArticle{static_cast<int>(n % 3), n}))
            fewer.push_back(TArticle{static_cast<int>(n % 3), n});
    std::sort(fewer.begin(), fewer.end());
    EXPECT_EQ(SampleArticles(fewer), sample);
}

TEST(SearchFrame, TheArticlesOwnTextIsTheStretchOfItsTitleAndTheRestRanksBelow)
{
    const std::string page = Cp("<title>Site :: Про кота</title><div>Меню</div><p>Реклама дня</p><div>Меню 2</div>"
                                "<h1>Про кота</h1><p>Кот съел котлету.</p><div>Каменты</div><p>Вася: ну кот</p>"
                                "<div>Подвал</div>");
    const TSearchPage text = SearchPageText(page);
    TFrame frame;
    for (const char* unit : {"Меню", "Меню 2", "Каменты", "Подвал"})
        frame.push_back(UnitHashOf(Cp(unit)) & SampleHashMask);
    std::sort(frame.begin(), frame.end());
    const TArticleText parts = ArticleText(text, frame);
    EXPECT_EQ(parts.Own, Cp("Про кота Кот съел котлету."));
    EXPECT_EQ(parts.More, Cp("Реклама дня Вася: ну кот"));
    EXPECT_EQ(SearchedText(parts), Cp("Про кота Кот съел котлету. Реклама дня Вася: ну кот"));
    const TWordEntry entry = WordEntryOf(parts);
    EXPECT_EQ(entry.Words, Cp({"кот", "кота", "котлету", "про", "съел"}));
    EXPECT_EQ(entry.More, Cp({"вася", "дня", "ну", "реклама"}));
    // No unit of the title: the first stretch is the article's.
    EXPECT_EQ(
        ArticleText(SearchPageText(Cp("<title>Site :: Другое</title>") + page.substr(page.find("<div>"))), frame).Own,
        Cp("Реклама дня"));
    // No frame: all of it.
    EXPECT_EQ(ArticleText(text, {}).Own, text.Text);
}

TEST(SearchStems, AWordStandsForTheFormsOfItsStemAndABeginningForTheWordsItBegins)
{
    TWordStemmer stemmer;
    for (const auto& [word, ending] : std::vector<std::pair<const char*, std::size_t>>{
             {"теща", 1}, {"тещей", 2}, {"жене", 1}, {"женщина", 1}, {"длинный", 3}, {"kitten", 0}, {"2001", 0}})
        EXPECT_EQ(stemmer.EndingSize(Cp(word)), ending) << word;

    // A copy of two shards.
    TWordShard first, second;
    first[TArticle{0, 1}] = WordEntryOf(TArticleText{"", Cp("тёща и жена с баяном"), ""});
    second[TArticle{0, 600}] = WordEntryOf(TArticleText{"", Cp("тёщи, жене и женщине котлету, баян"), ""});
    const std::vector<TWordIndex> shards = {WordIndexOf(first), WordIndexOf(second)};
    struct TCase {
        const char* Typed;
        std::vector<std::string> Stems;
    };
    const TCase cases[] = {
        {"жене", Cp({"жен"})},         // a word of the copy: its stem
        {"баян", Cp({"бая", "баян"})}, // and the stem it is ("баяном")
        {"женщ", {}},                  // no word: the words it begins
        {"тещу", Cp({"тещ"})},         // nor a beginning: a stem and an ending of the copy
        {"котлета", Cp({"котлет"})},
        {"тещулька", {}}, // "улька" is no ending of these words
        {"ж", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        const std::vector<TWordMatcher> matchers = MatchersOf({Cp(c.Typed)}, shards);
        ASSERT_EQ(matchers.size(), 1u);
        EXPECT_EQ(matchers[0].Stems, c.Stems);
    }
    EXPECT_TRUE(MatchersOf({Cp("баян")}, shards)[0].Matches(Cp("баяном"), 2));
    const TWordMatcher wife = MatchersOf({Cp("жена")}, shards)[0];
    EXPECT_TRUE(wife.Matches(Cp("жене"), 1));
    EXPECT_FALSE(wife.Matches(Cp("женщине"), 1));
}

// A shard of many articles (two digits a place, bit sets and lists) with
// hostile titles.
TWordShard SampleWordShard()
{
    TWordShard shard;
    for (std::uint32_t n = 512; n < 512 + 100; ++n) {
        TArticleText text;
        text.Title = n == 512 ? Cp("\"Кот\" \\ </script> <img src=x onerror=alert(1)>") : "Title " + std::to_string(n);
        text.Own = n % 10 == 0 ? Cp("редкое слово") : Cp("частое слово");
        text.More = n % 7 == 0 ? Cp("слово в каменте") : "";
        shard[TArticle{static_cast<int>(n % 3), n}] = WordEntryOf(text);
    }
    return shard;
}

TEST(SearchShards, FilesReadBackAsWrittenAndRefuseEveryDamage)
{
    const TWordShard words = SampleWordShard();
    const std::string wordScript = WordShardScript(1, words);
    EXPECT_EQ(ParseWordShard(1, wordScript), words);
    EXPECT_NE(wordScript.find('*'), std::string::npos) << "a common word as a bit set";

    TTextShard texts;
    texts[TArticle{0, 40}] = TextEntryOf(Cp("Мой кот съел котлету."));
    texts[TArticle{6, 41}] = TextEntryOf("");
    const std::string textScript = TextShardScript(1, texts);
    EXPECT_EQ(ParseTextShard(1, textScript), texts);
    EXPECT_EQ(UnpackText(texts.at(TArticle{0, 40})), Cp("Мой кот съел котлету."));

    // Each damage of a good file, and what it must not be read as.
    const auto replaced = [](std::string script, const std::string& from, const std::string& to) {
        const std::size_t at = script.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? script : script.replace(at, from.size(), to);
    };
    const std::vector<std::pair<const char*, std::string>> damagedWords = {
        {"cut short", wordScript.substr(0, wordScript.size() / 2)},
        {"another shard's key", replaced(wordScript, "words(1,", "words(2,")},
        {"an article outside the shard", replaced(wordScript, "creo\t513", "creo\t1")},
        {"an unknown section", replaced(wordScript, "creo\t513", "evil\t513")},
        {"articles out of order", replaced(wordScript, "creo\t513", "creo\t999")},
        {"a word not in normal form", replaced(wordScript, " title", " Title")},
        {"words out of order", replaced(wordScript, Cp("редкое слово"), Cp("слово редкое"))},
        {"an unknown escape", replaced(wordScript, "\\\"", "\\x")},
        {"a raw line break", replaced(wordScript, "\\n", "\n")},
        {"a place out of range", replaced(wordScript, " *", " zz *")},
        {"more after the call", wordScript + "alert(1);\r\n"},
        {"another function", replaced(wordScript, "words(", "texts(")},
    };
    for (const auto& [what, script] : damagedWords)
        EXPECT_FALSE(ParseWordShard(1, script)) << what;
    const std::string streamStart = "\t21\t" + texts.at(TArticle{0, 40}).Packed.substr(0, 2);
    const std::vector<std::pair<const char*, std::string>> damagedTexts = {
        {"a size that is not the text's", replaced(textScript, "\t21\t", "\t22\t")},
        {"a stream that does not unpack", replaced(textScript, streamStart, "\t21\tAA")},
        {"not base64", replaced(textScript, streamStart, "\t21\t!!")},
        {"an article outside the shard", replaced(textScript, "creo\t40", "creo\t4")},
    };
    for (const auto& [what, script] : damagedTexts)
        EXPECT_FALSE(ParseTextShard(1, script)) << what;
}

// A saved page of the copy.
std::string Page(const std::string& title, const std::string& text)
{
    return "<html><head><title>Site :: " + title + "</title></head><body><p>" + text + "</p></body></html>";
}

class SearchStep : public testing::Test {
protected:
    void SetUp() override { QDir().mkpath(PictureFolderPath(Folder.Path())); }

    static void Save(const QString& folder, TArticle article, const std::string& text, bool note = true)
    {
        QDir().mkpath(JoinPath(folder, QString::fromStdString(SectionPathText(article.Section))));
        if (note)
            NoteSavedPage(folder, article);
        TTempFolder::WriteBytes(PagePath(folder, article), Page("Article " + std::to_string(article.Number), text));
    }
    void Save(TArticle article, const std::string& text) { Save(Folder.Path(), article, text); }

    static TLibraryStepResult Step(const QString& folder)
    {
        TLibraryStepOptions options;
        options.Folder = folder;
        options.SiteAddress = "http://site.example";
        return RunLibraryStep(options);
    }
    TLibraryStepResult Step() { return Step(Folder.Path()); }

    std::map<QString, std::string> SearchFiles() const
    {
        std::map<QString, std::string> files;
        for (auto& [path, bytes] : TTempFolder::FilesUnder(Folder.Path()))
            if (path.startsWith(QStringLiteral("search/")) || path == QStringLiteral("images/") + SearchRecordName)
                files.emplace(path, std::move(bytes));
        return files;
    }

    // The same pages saved into a fresh folder and stepped once.
    std::map<QString, std::string> MadeAtOnce(const std::vector<std::pair<TArticle, std::string>>& pages) const
    {
        TTempFolder fresh;
        QDir().mkpath(PictureFolderPath(fresh.Path()));
        for (const auto& [article, text] : pages)
            Save(fresh.Path(), article, text, false);
        EXPECT_TRUE(Step(fresh.Path()).Complete());
        std::map<QString, std::string> files;
        for (auto& [path, bytes] : TTempFolder::FilesUnder(fresh.Path()))
            if (path.startsWith(QStringLiteral("search/")) || path == QStringLiteral("images/") + SearchRecordName)
                files.emplace(path, std::move(bytes));
        return files;
    }

    // The search's files that differ from the ones given.
    std::vector<QString> ChangedSince(const std::map<QString, std::string>& before) const
    {
        std::vector<QString> changed;
        for (const auto& [path, bytes] : SearchFiles())
            if (!before.contains(path) || before.at(path) != bytes)
                changed.push_back(path);
        return changed;
    }

    std::vector<TArticle> Found(const char* query) const
    {
        std::vector<TArticle> found;
        for (const TSearchMatch& match : SearchFolder(Folder.Path(), QueryWords(Cp(query))))
            found.push_back(match.Article);
        return found;
    }

    TTempFolder Folder;
    // Three word shards (numbers 1.., 512.., 1024..), two text shards in the first.
    const std::vector<std::pair<TArticle, std::string>> Pages = {
        {{0, 1}, Cp("кот")}, {{0, 40}, Cp("котлета")}, {{1, 600}, Cp("ёлка")}, {{0, 1100}, Cp("ель")}};
};

TEST_F(SearchStep, WorkStaysWithTheShardsOfThePagesThatCameOrWent)
{
    for (const auto& [article, text] : Pages)
        Save(article, text);
    ASSERT_TRUE(Step().Complete());
    EXPECT_EQ(SearchFiles(), MadeAtOnce(Pages));
    EXPECT_EQ(Found("кот"), (std::vector<TArticle>{{0, 1}})) << "its forms, not the words it begins";
    EXPECT_EQ(Found("ко"), (std::vector<TArticle>{{0, 40}, {0, 1}}));
    EXPECT_EQ(Found("article"), (std::vector<TArticle>{{0, 1100}, {1, 600}, {0, 40}, {0, 1}}))
        << "in the title, then by number";
    EXPECT_EQ(Found("ел"), (std::vector<TArticle>{{0, 1100}, {1, 600}}));

    // A page comes into the second shard: only it is read, and only its
    // shards' files change.
    const auto before = SearchFiles();
    Save(TArticle{1, 601}, Cp("Котёнок"));
    TLibraryStepResult result = Step();
    ASSERT_TRUE(result.Complete());
    EXPECT_EQ(result.PagesRead, 1u);
    std::vector<QString> changed;
    for (const auto& [path, bytes] : SearchFiles())
        if (!before.contains(path) || before.at(path) != bytes)
            changed.push_back(path);
    EXPECT_EQ(
        changed,
        (std::vector<QString>{"images/" + SearchRecordName, "search/catalogue.js", "search/t18.js", "search/w1.js"}));
    EXPECT_EQ(Found("котен"), (std::vector<TArticle>{{1, 601}}));

    // A page goes: its shards forget it without reading any page.
    QFile::remove(PagePath(Folder.Path(), TArticle{0, 40}));
    result = Step();
    ASSERT_TRUE(result.Complete());
    EXPECT_EQ(result.PagesRead, 0u);
    EXPECT_EQ(SearchFiles(), MadeAtOnce({Pages[0], Pages[2], Pages[3], {{1, 601}, Cp("Котёнок")}}));
}

TEST_F(SearchStep, DamagedOrHostileFilesAreMadeAnewFromThePages)
{
    for (const auto& [article, text] : Pages)
        Save(article, text);
    ASSERT_TRUE(Step().Complete());
    const auto good = SearchFiles();
    const QString shard = Folder.File(QStringLiteral("search/w0.js"));
    const QString record = SearchRecordPath(Folder.Path());
    // A file that claims a word for a page that lacks it, and the same with
    // the record written to match.
    const std::string hostile = WordShardScript(
        0,
        {{TArticle{0, 1}, TWordEntry{"<b>x</b>", {"zebra"}, {}}}, {TArticle{0, 40}, TWordEntry{"y", {"zebra"}, {}}}});
    const std::vector<std::pair<const char*, std::function<void()>>> damages = {
        {"junk", [&] { TTempFolder::WriteBytes(shard, "\x01\x02junk"); }},
        {"gone", [&] { QFile::remove(shard); }},
        {"a hostile shard", [&] { TTempFolder::WriteBytes(shard, hostile); }},
        {"a hostile shard with a record line of its size",
         [&] {
             TTempFolder::WriteBytes(shard, hostile);
             std::string text = TTempFolder::ReadBytes(record);
             const std::size_t line = text.find("w0.js ");
             text.replace(line, text.find("\r\n", line) - line,
                          "w0.js " + std::to_string(hostile.size()) + " 2 0000000000000000 0000000000000000");
             TTempFolder::WriteBytes(record, text);
         }},
        {"a record of junk", [&] { TTempFolder::WriteBytes(record, "w0.js x\r\n\xFF"); }},
        {"the text shard of another article",
         [&] {
             TTempFolder::WriteBytes(Folder.File("search/t0.js"), TTempFolder::ReadBytes(Folder.File("search/t1.js")));
         }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        damage();
        ASSERT_TRUE(Step().Complete());
        EXPECT_EQ(SearchFiles(), good);
        EXPECT_TRUE(Found("zebra").empty());
    }
}

TEST_F(SearchStep, TheCommandLinesSearchReadsThePagesWhereTheDataFail)
{
    for (const auto& [article, text] : Pages)
        Save(article, text);
    // No step yet: no search data at all.
    EXPECT_EQ(Found("котл"), (std::vector<TArticle>{{0, 40}}));
    ASSERT_TRUE(Step().Complete());
    TTempFolder::WriteBytes(Folder.File("search/w0.js"),
                            WordShardScript(0, {{TArticle{0, 1}, TWordEntry{"x", {"zebra"}, {}}}}));
    EXPECT_EQ(Found("котл"), (std::vector<TArticle>{{0, 40}}));
    EXPECT_TRUE(Found("zebra").empty());
    EXPECT_TRUE(Found("").empty());
}

// A page of a site with a frame: a menu, then the text.
std::string Framed(const char* menu, const std::string& text)
{
    return Cp("</p><div>") + Cp(menu) + "</div><p>" + text;
}

TEST_F(SearchStep, TheFrameComesWithItsPagesAndEveryShardIsMadeWithIt)
{
    // Too few pages to tell a frame: the menu is text.
    std::vector<std::pair<TArticle, std::string>> pages;
    const char* words[] = {"кот", "пёс", "ёж", "лось", "сом", "уж", "рак", "дрозд", "ёрш"};
    const TArticle articles[] = {{0, 1}, {0, 2}, {0, 3}, {1, 600}, {1, 601}, {0, 4}, {1, 602}, {0, 5}, {1, 603}};
    const auto add = [&](std::size_t i) {
        pages.emplace_back(articles[i], Framed("Меню сайта", Cp(words[i])));
        Save(articles[i], pages.back().second);
    };
    for (std::size_t i = 0; i < 5; ++i)
        add(i);
    ASSERT_TRUE(Step().Complete());
    EXPECT_EQ(Found("меню").size(), 5u);

    // Three more: the menu stands on every page of eight, and so is the
    // frame of all of them, as if they had come at once.
    for (std::size_t i = 5; i < 8; ++i)
        add(i);
    ASSERT_TRUE(Step().Complete());
    EXPECT_TRUE(Found("меню").empty());
    EXPECT_EQ(Found("кот"), (std::vector<TArticle>{{0, 1}}));
    EXPECT_EQ(SearchFiles(), MadeAtOnce(pages));

    // One more with the same frame: only its shards change.
    const auto before = SearchFiles();
    add(8);
    const TLibraryStepResult result = Step();
    ASSERT_TRUE(result.Complete());
    EXPECT_EQ(result.PagesRead, 1u);
    EXPECT_EQ(
        ChangedSince(before),
        (std::vector<QString>{"images/" + SearchRecordName, "search/catalogue.js", "search/t18.js", "search/w1.js"}));
    EXPECT_EQ(SearchFiles(), MadeAtOnce(pages));
}

TEST_F(SearchStep, AnotherSitesFrameIsFoundAsWell)
{
    // A sidebar of links and a paragraph, a heading above the comments and
    // a footer around each article; ten articles.
    const auto page = [](int n, const char* body, const char* comment) {
        return Cp("</p><table><tr><td class=side><ul><li><a href=/>Главная</a></li><li><a href=/arch/>Архив "
                  "статей</a></li><li><a href=/rss>Подписка</a></li></ul><p>Журнал «Ёжик» выходит с 1999 года</p>"
                  "</td><td class=main><h2>Article ")
            + std::to_string(n) + "</h2><div class=post>" + Cp(body) + Cp("</div><h4>Обсуждение</h4><div class=c>")
            + Cp(comment) + Cp("</div></td></tr></table><center>Все права защищены</center><p>");
    };
    const char* bodies[] = {"Утро в деревне.",       "Письмо из армии.",      "Нашёл в архиве бабушки письмо.",
                            "Рыбалка на рассвете.",  "Пельмени по-сибирски.", "Кот и валенок.",
                            "Подписку оформил сам.", "Дача и соседи.",        "Ремонт без конца.",
                            "Снег в апреле."};
    for (int n = 1; n <= 10; ++n)
        Save(TArticle{0, static_cast<std::uint32_t>(n)},
             page(n, bodies[n - 1],
                  n == 9       ? "Подписка зачем?"
                      : n == 2 ? "Гыгы."
                               : "Смешно."));
    ASSERT_TRUE(Step().Complete());
    EXPECT_EQ(Found("архив"), (std::vector<TArticle>{{0, 3}}));
    // Its own text above a comment that says it, though the number is lower.
    EXPECT_EQ(Found("подписка"), (std::vector<TArticle>{{0, 7}, {0, 9}}));
    for (const char* frame : {"главная", "журнал", "права", "обсуждение"})
        EXPECT_TRUE(Found(frame).empty()) << frame;
    // A comment repeated on most pages is no frame by the measure of ten.
    EXPECT_EQ(Found("смешно").size(), 8u);
    // The passages are taken from the article's own text first.
    const std::optional<TTextShard> texts = ParseTextShard(
        0, TTempFolder::ReadBytes(Folder.File(QStringLiteral("search/t0.js"))));
    ASSERT_TRUE(texts);
    EXPECT_EQ(UnpackText(texts->at(TArticle{0, 3})), Cp("Article 3 Нашёл в архиве бабушки письмо. Смешно."));
}

} // namespace
