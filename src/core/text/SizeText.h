// The size text of a byte count, as the status line and the statistics show it.
#pragma once

#include <QString>

#include <cstdint>

namespace kelvo {

// Below 1024 bytes: the count and " б"; from 1024 on: the whole kilobytes
// (rounded down) and " Кб".  1023 gives "1023 б", 2047 gives "1 Кб".
QString SizeText(std::uint64_t bytes);

} // namespace kelvo
