#include "cli/FolderSearch.h"

#include "cli/CommandLineRun.h"
#include "cli/FolderChoice.h"
#include "cli/ProgressPrinter.h"
#include "cli/StoredInputs.h"
#include "cli/Usage.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "search/SearchQuery.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"

#include <cstdio>

namespace kelvo::cli {

int SearchCopy(const TCommandLine& line)
{
    TProgressPrinter printer(line.Quiet ? TProgressPrinter::TOutput::Quiet : TProgressPrinter::TOutput::PlainLines);
    const std::vector<std::string> query = QueryWords(ToCp1251(line.Query));
    if (query.empty()) {
        printer.Error(QStringLiteral("--search: нет ни одного слова, чего искать-то? (%1 --search СЛОВА --dir КАТАЛОГ)")
                          .arg(ProgramName()));
        return RefusedExitStatus;
    }
    const TFolderChoice choice = ChooseFolder(line.Directory, ReadStoredInputs().Directory, TFolderUse::Search);
    if (!choice.Error.isEmpty()) {
        printer.Error(choice.Error);
        return RefusedExitStatus;
    }
    const QString folder = WithoutTrailingSeparator(choice.Folder);
    const std::vector<TSearchMatch> matches = SearchFolder(folder, query);
    QByteArray out;
    for (const TSearchMatch& match : matches) {
        const std::string_view section = SectionTitles.at(static_cast<std::size_t>(match.Article.Section));
        out += QByteArray::number(match.Article.Number) + '\t'
            + QByteArray(section.data(), static_cast<qsizetype>(section.size())) + '\t'
            + FromCp1251(match.Title).toUtf8() + '\t' + NativePath(PagePath(folder, match.Article)).toUtf8() + '\n';
    }
    std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
    std::fflush(stdout);
    if (matches.empty()) {
        printer.Summary(QStringLiteral("Ничего не нашлось."));
        return 1;
    }
    return DoneExitStatus;
}

} // namespace kelvo::cli
