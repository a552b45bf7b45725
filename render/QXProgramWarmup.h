#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

// Compiles programs before the frames that draw with them, so that a scene's
// first frame does not stall on compiles: the ids a loader names, and the ids
// the previous run used (a short text list kept between runs). Main thread
// only: the programs are the device's objects. The work can be spread over
// load frames with a time budget per call.
class QXProgram;

class QXProgramWarmup {
public:
    // Longest list read back; a run uses a few dozen ids of the library.
    static constexpr std::size_t kMaxListBytes = 16 * 1024;

    // The word after an id in a list that asks for its alpha-test form too.
    static constexpr const char* kAlphaTestWord = "alphatest";

    // Queues an id of the library that is neither compiled nor queued yet;
    // with alphaTest, also its alpha-test form (QXProgram::prepareAlphaTest),
    // even for an id compiled already. Answers whether anything was queued.
    bool want(int id, bool alphaTest = false);
    // Queues the ids of a list as usedList writes it: decimal ids separated
    // by white space, each optionally followed by kAlphaTestWord. The read
    // stops at the first other word or past kMaxListBytes. Answers how many
    // ids were queued.
    int wantList(const std::string& text);
    // Compiles queued ids in order until budgetMs has passed; each call
    // compiles at least one, and a budget of 0 or less compiles them all.
    // Answers how many are left.
    std::size_t warm(double budgetMs);
    std::size_t pending() const { return mQueue.size() - mNext; }

    // The ids the program cache compiled this run, one a line, those drawn
    // with the device's alpha test on followed by kAlphaTestWord.
    static std::string usedList();
    // Reads and queues a list file; false when it cannot be read (no list
    // yet is the usual case on a first run).
    bool loadList(const std::string& path);
    // Writes usedList to the file; false when it cannot be written.
    static bool saveList(const std::string& path);

    // Called with each program warm compiled, inside its budget: a draw that
    // touches no pixel here makes a device that builds machine code at the
    // first draw (llvmpipe) do it at load. Unset, programs are compiled and
    // linked only.
    std::function<void(int id, QXProgram* program)> prime;

private:
    std::vector<int> mQueue;
    std::size_t mNext = 0;
    // The ids waiting in mQueue.
    std::set<int> mQueued;
    // Ids whose alpha-test form is made when they are warmed, kept after.
    std::set<int> mAlphaTest;
};
