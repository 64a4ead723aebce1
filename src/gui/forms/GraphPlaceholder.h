// Stands in the place of the speed graph: keeps its range and its newest
// point and paints the panel's background.
#pragma once

#include <QWidget>

#include <cstdint>

namespace kelvo {

class TGraphPanel : public QWidget {
public:
    explicit TGraphPanel(QWidget* parent = nullptr);
    std::int32_t Max() const { return FMax; }
    void SetMax(std::int32_t max) { FMax = max; }
    void AddPoint(int channel, std::int32_t value, const QString& caption);
    std::int32_t LastPoint() const { return FLast; }

private:
    std::int32_t FMax = 1024;
    std::int32_t FLast = 0;
};

} // namespace kelvo
