#include "render/QXProgramWarmup.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/QXFileWriter.h"
#include "render/QXProgram.h"
#include "render/QXProgramCache.h"

bool QXProgramWarmup::want(int id, bool alphaTest)
{
    QXProgramCache* cache = QXProgramCache::instance();
    if (canonicalProgramId(QXProgramCache::sourcesFor(id), id) < 0)
        return false;
    // Queued already: the alpha-test form may join it.
    if (mQueued.count(id))
        return alphaTest && mAlphaTest.insert(id).second;
    // Compiled: only an alpha-test form not asked for before is left to make.
    const bool newAlphaTest = alphaTest && mAlphaTest.insert(id).second;
    if (cache->isCompiled(id) && !newAlphaTest)
        return false;
    mQueued.insert(id);
    mQueue.push_back(id);
    return true;
}

int QXProgramWarmup::wantList(const std::string& text)
{
    const std::size_t length = text.size() < kMaxListBytes ? text.size() : kMaxListBytes;
    std::istringstream words(text.substr(0, length));
    const std::size_t before = pending();
    // The id the next word may ask the alpha-test form of; -1 when none.
    long previous = -1;
    for (std::string word; words >> word;) {
        if (word == kAlphaTestWord && previous >= 0) {
            want(static_cast<int>(previous), true);
            previous = -1;
            continue;
        }
        if (word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos)
            break;
        errno = 0;
        const long id = std::strtol(word.c_str(), nullptr, 10);
        if (errno == ERANGE || id > INT_MAX)
            break;
        want(static_cast<int>(id));
        previous = id;
    }
    return static_cast<int>(pending() - before);
}

std::size_t QXProgramWarmup::warm(double budgetMs)
{
    // Nothing queued (no list yet, or an empty one): the cache is left for
    // the first draw that needs a program to make.
    if (pending() == 0)
        return 0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    QXProgramCache* cache = QXProgramCache::instance();
    while (mNext < mQueue.size()) {
        // A failing id is said once by the cache and stays failed: the
        // frame that would draw with it skips that draw either way.
        const int id = mQueue[mNext++];
        mQueued.erase(id);
        QXProgram* program = cache->getProgram(id);
        if (program && mAlphaTest.count(id))
            program->prepareAlphaTest();
        if (program && prime)
            prime(id, program);
        if (budgetMs > 0.0 && std::chrono::duration<double, std::milli>(Clock::now() - start).count() >= budgetMs)
            break;
    }
    if (mNext == mQueue.size()) {
        mQueue.clear();
        mNext = 0;
    }
    return pending();
}

std::string QXProgramWarmup::usedList()
{
    std::string text;
    // A cache never made compiled nothing; asking it would make it.
    if (!QXProgramCache::made())
        return text;
    QXProgramCache* cache = QXProgramCache::instance();
    for (int id : cache->usedIds()) {
        text += std::to_string(id);
        if (cache->usedWithAlphaTest(id))
            text += std::string(" ") + kAlphaTestWord;
        text += "\n";
    }
    return text;
}

bool QXProgramWarmup::loadList(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string text(kMaxListBytes, '\0');
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    wantList(text);
    return true;
}

bool QXProgramWarmup::saveList(const std::string& path)
{
    std::string error;
    if (QXFileWriter::replace(path, usedList(), error))
        return true;
    std::printf("IO_ERROR: %s\n", error.c_str());
    return false;
}
