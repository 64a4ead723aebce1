/*
 * Formats a byte count with whole-number division, so 1536 gives "1 Кб".
 */
#include "text/SizeText.h"

namespace kelvo {

QString SizeText(std::uint64_t bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" б");
    return QString::number(bytes / 1024) + QStringLiteral(" Кб");
}

} // namespace kelvo
