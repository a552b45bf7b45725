// Scripts that use the asset queue, run by the engine itself (headless, on
// SDL's offscreen driver) with the two-colour PNG next to them. Each game
// prints one line when its script reached its end; a script error, a
// sanitizer report or a missing line fails the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct EngineRun {
    int status = -1;
    std::string log;
};

EngineRun runGame(const std::string& game, int frames)
{
    const fs::path work = fs::path(QX_BINARY_DIR) / ("asset_engine_" + game);
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(fs::path(QX_TEST_DATA_DIR) / "engine" / game, work, fs::copy_options::recursive);
    fs::copy_file(fs::path(QX_BINARY_DIR) / "fixtures" / "two.png", work / "two.png");
    const std::string command = "cd '" + work.string() +
                                "' && QX_FRAME_MS=20 QX_EXIT_AFTER_FRAMES=" + std::to_string(frames) +
                                " '" QX_ENGINE_PATH "' > engine.log 2>&1 < /dev/null";
    EngineRun run;
    run.status = std::system(command.c_str());
    std::ifstream in(work / "engine.log");
    std::ostringstream text;
    text << in.rdbuf();
    run.log = text.str();
    return run;
}

// Games that share what the queue holds with images. Each prints its line
// once its script reached its end; a script error or a sanitizer report
// fails it.
TEST(AssetEngineScripts, ScriptsThatShareWhatTheQueueHoldsWithImages)
{
    struct Game {
        const char* name;
        const char* line;
    } games[] = {
        // A script keeps the byte array of a file a texture also holds; the
        // queue removes the file and the texture goes later, when its image
        // lets go. The texture drops the last share of the bytes, and the
        // script value must read as gone (it read freed memory before).
        {"shared_bytes", "shared bytes: read as gone\n"},
        // A script releases the texture an image shows below the image's
        // count and removes its file: the image goes on drawing a live
        // texture (the queue freed it before).
        {"released_texture", "released texture: drawn until the image let go\n"},
        // The same texture released below the image's count and deleted by
        // the script: the image's count keeps it until the image lets go.
        {"forged_count", "forged count: drawn until the image let go\n"},
    };
    for (const Game& game : games) {
        SCOPED_TRACE(game.name);
        const EngineRun run = runGame(game.name, 12);
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(run.log.find("LUA ERROR"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("AddressSanitizer"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find(game.line), std::string::npos) << run.log;
    }
}

}  // namespace
