/*
 * Buckets 2-D rectangles into a uniform grid of square cells for point queries. build scans all
 * items for their bounds, widens them by a cell, sizes the grid, and appends each item's index to
 * every cell its rectangle touches plus a ring of one cell around it. The grid is cleared before
 * any check, so a failed build leaves columns and rows 0, and every query then answers empty.
 * Returned spans point into the cells and last only until the next build or clear.
 */
#include <corvale/collision/spatialgrid.h>

#include <corvale/core/logger.h>

#include <ostrel/core/numeric.h>

#include <algorithm>
#include <cmath>

namespace corvale {

SpatialGrid::~SpatialGrid() {
    clear();
}

void SpatialGrid::clear() {
    // shrink_to_fit gives the memory back, not just the size; columns and rows of 0 mark the grid
    // as empty for the queries.
    cells.clear();
    cells.shrink_to_fit();
    columns = 0;
    rows = 0;
}

void SpatialGrid::build() {
    clear();
    if (items.empty()) return;
    if (!(std::isfinite(cellSize) && cellSize > 0.0f)) {
        logger::logError("SpatialGrid.build: the cell size must be a finite positive number");
        return;
    }
    // Seeded from the first item's corners. Each corner pair is ordered with fmin and fmax because
    // GridRect allows either order.
    float x0 = std::fmin(items[0].x0, items[0].x1);
    float y0 = std::fmin(items[0].y0, items[0].y1);
    float x1 = std::fmax(items[0].x0, items[0].x1);
    float y1 = std::fmax(items[0].y0, items[0].y1);
    for (const GridRect& r : items) {
        x0 = std::fmin(x0, std::fmin(r.x0, r.x1));
        y0 = std::fmin(y0, std::fmin(r.y0, r.y1));
        x1 = std::fmax(x1, std::fmax(r.x0, r.x1));
        y1 = std::fmax(y1, std::fmax(r.y0, r.y1));
    }
    // The one-cell margin makes room for the ring added around each rectangle. Items spanning x
    // 0..10 with cell size 2 give minX -2, maxX 12 and ceil(14 / 2) = 7 columns.
    minX = x0 - cellSize;
    minY = y0 - cellSize;
    maxX = x1 + cellSize;
    maxY = y1 + cellSize;
    // Counted in double so that a huge extent cannot overflow before the check.
    const double columnCount = std::ceil((static_cast<double>(maxX) - minX) / cellSize);
    const double rowCount = std::ceil((static_cast<double>(maxY) - minY) / cellSize);
    // Far from the origin a small cell size is lost in the coordinates'
    // precision: the widened bounds round back and hold no cell.
    if (!(columnCount >= 1.0 && rowCount >= 1.0)) {
        logger::logError("SpatialGrid.build: the cell size ", cellSize,
                         " is below the precision of the items' coordinates");
        return;
    }
    // maxCells is 1 << 22, so 2048 × 2048 cells is the largest grid allowed.
    if (!(columnCount * rowCount <= static_cast<double>(maxCells))) {
        logger::logError("SpatialGrid.build: the items need more than ", maxCells, " cells of size ",
                         cellSize);
        return;
    }
    columns = static_cast<std::int32_t>(columnCount);
    rows = static_cast<std::int32_t>(rowCount);
    cells.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));

    // The offset widens the range by one cell on each side, and the clamp keeps it inside the
    // grid. With minX -2 and cell size 2, a rectangle from x 0 to 3 covers floor(2/2) - 1 = 0 up
    // to floor(5/2) + 1 = 3, so columns 0 to 3.
    const auto cellIndex = [this](float coordinate, float origin, std::int32_t count, std::int32_t offset) {
        const std::int32_t cell =
            ostrel::saturatingCast<std::int32_t>(std::floor((coordinate - origin) / cellSize)) + offset;
        return std::clamp(cell, std::int32_t(0), count - 1);
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const GridRect& r = items[i];
        const std::int32_t c0 = cellIndex(std::fmin(r.x0, r.x1), minX, columns, -1);
        const std::int32_t c1 = cellIndex(std::fmax(r.x0, r.x1), minX, columns, 1);
        const std::int32_t r0 = cellIndex(std::fmin(r.y0, r.y1), minY, rows, -1);
        const std::int32_t r1 = cellIndex(std::fmax(r.y0, r.y1), minY, rows, 1);
        for (std::int32_t row = r0; row <= r1; ++row) {
            for (std::int32_t column = c0; column <= c1; ++column) {
                // The cell index is column + row × columns, the same layout cellItems reads.
                cells[static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * columns].append(
                    static_cast<std::uint32_t>(i));
            }
        }
    }
}

std::span<const std::uint32_t> SpatialGrid::cellItems(std::int32_t column, std::int32_t row) const {
    // Out-of-range cells, including the -1 from cellOf, answer an empty span rather than indexing
    // the vector.
    if (column < 0 || row < 0 || column >= columns || row >= rows) return {};
    const Cell& cell = cells[static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * columns];
    return cell.data();
}

std::uint32_t SpatialGrid::cellItemCount(std::int32_t column, std::int32_t row) const {
    return static_cast<std::uint32_t>(cellItems(column, row).size());
}

std::int32_t SpatialGrid::cellOf(float coordinate, float origin, std::int32_t count) const {
    const float cell = std::floor((coordinate - origin) / cellSize);
    // Also false for NaN.
    if (!(cell >= 0.0f && cell < static_cast<float>(count))) return -1;
    return static_cast<std::int32_t>(cell);
}

std::span<const std::uint32_t> SpatialGrid::itemsAt(const ostrel::Vector2f& p) const {
    // An empty or failed build answers at once, without dividing by a cell size that may be
    // invalid.
    if (columns == 0) return {};
    return cellItems(cellOf(p.x, minX, columns), cellOf(p.y, minY, rows));
}

std::uint32_t SpatialGrid::itemCountAt(const ostrel::Vector2f& p) const {
    return static_cast<std::uint32_t>(itemsAt(p).size());
}

}  // namespace corvale
