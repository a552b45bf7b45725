/*
 * Turns a program id into a compiled program and remembers the outcome, failures included. A
 * request tries the kept programs, then the failed ids, then reduces a variant to its canonical
 * id, and compiles only when all that gives no answer. Disposal forgets these results but keeps
 * the record of used ids.
 */
#include "render/QXProgramCache.h"

#include "render/QXRenderError.h"

#include <cstdio>

#include "render/QXContext.h"
#include "render/QXProgram.h"

ProgramSources sProgramSources;

namespace {

bool sCacheMade = false;
// The families of the library filled into sProgramSources.
unsigned sFilledFamilies = 0;

}  // namespace

QXProgramCache* QXProgramCache::instance()
{
    static QXProgramCache cache;
    return &cache;
}

bool QXProgramCache::made()
{
    return sCacheMade;
}

ProgramSources& QXProgramCache::sourcesFor(int id)
{
    fillProgramFamilyOf(sProgramSources, id, sFilledFamilies);
    return sProgramSources;
}

QXProgramCache::QXProgramCache()
{
    sCacheMade = true;
}

QXProgramCache::~QXProgramCache()
{
    dispose();
}

QXProgram* QXProgramCache::getProgram(int id)
{
    auto kept = mPrograms.find(id);
    if (kept != mPrograms.end())
        return kept->second;
    // Stops a bad id from being compiled, and reported, again at every draw.
    if (mFailed.count(id))
        return nullptr;
    // A variant whose block the program lacks is the program itself.
    if (id & kProgramVariantBits) {
        auto known = mCanonical.find(id);
        // The answer is remembered, negative ones too, so each variant is worked out once until
        // dispose.
        const int canonical =
            known != mCanonical.end() ? known->second : (mCanonical[id] = canonicalProgramId(sourcesFor(id), id));
        // The program is kept under its canonical id alone, so a reduced variant never shows up in
        // mPrograms or mUsed.
        if (canonical != id)
            return canonical < 0 ? nullptr : getProgram(canonical);
    }
    std::pair<std::string, std::string> sources;
    // Not recorded as a failure: a request made before the context exists can succeed later.
    if (!programVariantSources(sourcesFor(id), id, &sources) || !QXContext::instance)
        return nullptr;
    try {
        QXProgram* program = QXContext::instance->createProgram(sources.first.c_str(), sources.second.c_str());
        mPrograms[id] = program;
        mUsed.insert(id);
        return program;
    } catch (const QXRenderError& error) {
        mFailed.insert(id);
        std::fprintf(stderr, "program %d: %s\n", id, error.what());
        return nullptr;
    }
}

bool QXProgramCache::usedWithAlphaTest(int id) const
{
    if (mUsedAlphaTested.count(id))
        return true;
    auto kept = mPrograms.find(id);
    return kept != mPrograms.end() && kept->second->alphaTested;
}

void QXProgramCache::dispose()
{
    for (auto& entry : mPrograms) {
        // The mark lives on the program, so it is saved before the delete; usedWithAlphaTest reads
        // both places.
        if (entry.second->alphaTested)
            mUsedAlphaTested.insert(entry.first);
        entry.second->dispose();
        delete entry.second;
    }
    mPrograms.clear();
    mFailed.clear();
    mCanonical.clear();
    ++mGeneration;
}
