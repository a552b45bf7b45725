#pragma once

#include <cstdint>
#include <new>

// A map's cell grid or a scene's zone or occupancy grid that could not be
// allocated, with its number of entries: the map and scene functions report
// it as "new fail, size:%d" and answer their failure value, where any other
// allocation failure becomes a script error.
class GridAllocFailure : public std::bad_alloc {
public:
    explicit GridAllocFailure(int64_t size) : mSize(size) {}
    int64_t size() const { return mSize; }
    const char* what() const noexcept override { return "grid allocation failed"; }

    // Runs `allocate`, turning its std::bad_alloc into a GridAllocFailure of
    // `size` entries.
    template <typename F>
    static void guard(int64_t size, F allocate)
    {
        try {
            allocate();
        } catch (const GridAllocFailure&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw GridAllocFailure(size);
        }
    }

private:
    int64_t mSize;
};
