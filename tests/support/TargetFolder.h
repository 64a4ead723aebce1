// A run's target folder with a parent of its own, so that anything written
// beside or above it shows, and the checks every run test makes afterwards.
#pragma once

#include "support/TempFolder.h"

#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

namespace kelvo::test {

class TTargetFolder {
public:
    TTargetFolder(); // <a fresh temporary folder>/target

    QString Path() const { return FPath; }
    QString File(const QString& relative) const { return FPath + QLatin1Char('/') + relative; }
    // A path beside the target folder, in its parent.
    QString Beside(const QString& relative) const { return FRoot.File(relative); }

    bool Saved(const QString& relative) const;
    std::string Bytes(const QString& relative) const;

    // A file that an earlier run left complete; ExpectEarlierFilesIntact
    // compares it afterwards.
    void PlantEarlierFile(const QString& relative, const std::string& bytes);
    void ExpectEarlierFilesIntact(const std::vector<QString>& replaced = {}) const;

    // Everything under the target folder's parent, relative to it, sorted.
    QStringList Everything() const;
    // Nothing beside or above the target folder, and no partial file anywhere.
    void ExpectNothingOutsideAndNoPartialFiles() const;
    // Both of the above: what every fault must leave.
    void ExpectUnharmed(const std::vector<QString>& replaced = {}) const;

private:
    TTempFolder FRoot;
    QString FPath;
    std::map<QString, std::string> FEarlier;
};

} // namespace kelvo::test
