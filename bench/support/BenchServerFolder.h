// A scratch folder the embedded server runs in: it writes db/ and log/ under
// the current directory and reads its scripts from server/. The folder is the
// current directory while the object lives and is removed with it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

class BenchServerFolder {
public:
    // name goes into the folder's name; a null renewScript writes no Renew.lua.
    BenchServerFolder(const char* name, const std::string& serverScript, const char* renewScript = "")
    {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            mPrevious = cwd;
        std::string pattern = std::string("/tmp/qx_") + name + "_bench_XXXXXX";
        if (mkdtemp(pattern.data()))
            mPath = pattern;
        if (mPath.empty() || chdir(mPath.c_str()) != 0)
            std::abort();
        mkdir("server", 0777);
        std::ofstream("server/Server.lua") << serverScript;
        if (renewScript)
            std::ofstream("server/Renew.lua") << renewScript;
    }
    ~BenchServerFolder()
    {
        if (chdir(mPrevious.c_str()) != 0)
            std::abort();
        const std::string command = "rm -rf '" + mPath + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    BenchServerFolder(const BenchServerFolder&) = delete;
    BenchServerFolder& operator=(const BenchServerFolder&) = delete;

    std::string folder() const { return mPath + "/"; }

private:
    std::string mPath;
    std::string mPrevious;
};
