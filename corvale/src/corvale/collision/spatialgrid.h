#pragma once
// SpatialGrid: a 2-D broad phase. build buckets rectangles into square cells,
// each rectangle into every cell it touches and into the ring of cells around
// them, so the cell of a point lists every rectangle that comes within one
// cell size of it (and some a little farther).
//
// Rules:
// - The grid does not own its items; they must stay valid until the next build.
// - build bounds the grid by the items' corners widened by one cell on every
//   side; with no items, a cell size that is not a finite positive number or
//   one too small for the precision of the items' coordinates, or more than
//   maxCells cells, the grid stays empty (all but the first are logged).
// - Queries outside the grid (NaN included) answer 0 or an empty list.

#include <ostrel/container/array.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

#include <cstdint>
#include <span>
#include <vector>

namespace corvale {

// Two opposite corners, in either order.
struct GridRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

class SpatialGrid : public ostrel::Owner {
public:
    static constexpr std::int64_t maxCells = std::int64_t(1) << 22;

    using Cell = ostrel::Array<std::uint32_t, 8>;

    explicit SpatialGrid(ostrel::Owner* owner) : ostrel::Owner(owner) {}
    ~SpatialGrid() override;

    std::span<const GridRect> items;
    float cellSize = 1.0f;
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    // columns × rows cells, cell index column + row × columns.
    std::vector<Cell> cells;

    virtual void build();
    virtual std::uint32_t cellItemCount(std::int32_t column, std::int32_t row) const;
    virtual std::uint32_t itemCountAt(const ostrel::Vector2f& p) const;
    // The indices listed in a cell, and in the cell of a point.
    std::span<const std::uint32_t> cellItems(std::int32_t column, std::int32_t row) const;
    std::span<const std::uint32_t> itemsAt(const ostrel::Vector2f& p) const;

private:
    void clear();
    // The cell column (or row) of a coordinate, -1 outside 0..count-1.
    std::int32_t cellOf(float coordinate, float origin, std::int32_t count) const;
};

}  // namespace corvale
