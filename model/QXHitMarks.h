#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The hit marks of an animation, in the order its line lists them (the
// queries by index read them so), and sorted for the clock: every step of
// every playing movable asks whether a mark lies in the frames it crossed,
// and a line may carry hundreds of thousands of marks shared by a crowd, so
// the answer is a binary search, not a walk. The sorted copy is made again
// at the first question after the marks change.
class QXHitMarks {
public:
    QXHitMarks() = default;
    explicit QXHitMarks(std::vector<int32_t> frames) : mFrames(std::move(frames)) {}
    QXHitMarks& operator=(std::vector<int32_t> frames);

    void push_back(int32_t frame);
    bool empty() const { return mFrames.empty(); }
    std::size_t size() const { return mFrames.size(); }
    int32_t operator[](std::size_t i) const { return mFrames[i]; }
    int32_t front() const { return mFrames.front(); }
    int32_t back() const { return mFrames.back(); }
    const std::vector<int32_t>& frames() const { return mFrames; }

    // Whether a mark, read as an unsigned frame number as the clock's frames
    // are, lies in [first, last].
    bool anyIn(int64_t first, int64_t last) const;

private:
    std::vector<int32_t> mFrames;
    mutable std::vector<uint32_t> mSorted;
    mutable bool mSortedValid = false;
};
