#pragma once

#include <map>
#include <set>

#include "core/QXObject.h"
#include "render/QXShaderLibrary.h"

class QXProgram;

// Programs by id, compiled on first request and kept until device loss.
class QXProgramCache : public QXObject {
public:
    // Made at the first call. The library's source pairs are filled a
    // family at a time (sourcesFor): a run keeps the texts of the families
    // it draws with only.
    static QXProgramCache* instance();
    // sProgramSources, holding the family of id from now on.
    static ProgramSources& sourcesFor(int id);
    // Whether instance() has made the cache yet; asking does not make it.
    static bool made();

    // The program for the id (a library id, with any ProgramVariant bits);
    // null for an id outside the library, and null
    // (said once on standard error) for one whose texts do not compile, so
    // the draw that asked skips instead of ending the frame.
    QXProgram* getProgram(int id);
    // Disposes and deletes every kept program; the cache stays usable and
    // compiles again on the next request.
    void dispose() override;
    ~QXProgramCache() override;

    size_t compiledCount() const { return mPrograms.size(); }
    // Changes whenever kept programs are deleted, so that a program
    // remembered by id is known to be stale.
    unsigned generation() const { return mGeneration; }
    bool isCompiled(int id) const { return mPrograms.count(id) != 0; }
    // Every id compiled since the cache was made, device losses included:
    // what the next run warms at load.
    const std::set<int>& usedIds() const { return mUsed; }
    // Whether an id of usedIds was drawn with the device's alpha test on,
    // device losses included.
    bool usedWithAlphaTest(int id) const;

private:
    QXProgramCache();

    std::map<int, QXProgram*> mPrograms;
    // Ids whose texts failed once: not compiled again until device loss.
    std::set<int> mFailed;
    std::set<int> mUsed;
    std::set<int> mUsedAlphaTested;
    // Variant ids asked for and the id each compiles (canonicalProgramId).
    std::map<int, int> mCanonical;
    unsigned mGeneration = 0;
};

// The source pairs of the library: the families asked for so far (through
// QXProgramCache::sourcesFor), plus any pair put here by hand.
extern ProgramSources sProgramSources;
