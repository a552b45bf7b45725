#pragma once

#include "assets/QXAssets.h"
#include "assets/QXLoader.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace assets_test {

// What fake loaders do per URL: each attempt takes the next outcome; a
// missing or empty script fails. Deferred attempts wait for finishPending.
struct FakeNetwork {
    struct Outcome {
        bool ok;
        std::string body;
    };
    std::map<std::string, std::deque<Outcome>> scripts;
    std::vector<std::string> requests;  // every load, in order
    std::vector<int> versions;          // the version of each
    bool deferred = false;
    std::vector<class FakeLoader*> waiting;

    void succeed(const std::string& url, const std::string& body) { scripts[url].push_back({true, body}); }
    void fail(const std::string& url, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            scripts[url].push_back({false, ""});
    }
    void finishPending();
};

class FakeLoader : public QXLoader {
public:
    explicit FakeLoader(FakeNetwork& net) : mNet(net) {}

    void load(const std::string& url, const std::string& baseUrl, int version) override
    {
        mUrl = url;
        mNet.requests.push_back(url);
        mNet.versions.push_back(version);
        if (mNet.deferred)
            mNet.waiting.push_back(this);
        else
            finish();
    }

    // Reports like the real loader: a failed attempt goes back to the queue
    // while tries are left, then IO_ERROR.
    void finish()
    {
        auto& script = mNet.scripts[mUrl];
        FakeNetwork::Outcome outcome{false, ""};
        if (!script.empty()) {
            outcome = script.front();
            script.pop_front();
        }
        if (outcome.ok) {
            auto bytes = std::make_unique<QXByteArray>();
            bytes->init(uint32_t(outcome.body.size()));
            std::copy(outcome.body.begin(), outcome.body.end(), bytes->data());
            bytes->resUrl = mUrl;
            dispatchComplete(std::move(bytes));
            return;
        }
        if (QXAssets::instance->retryFailedRequest(mUrl))
            return;
        dispatchError(mUrl);
    }

private:
    FakeNetwork& mNet;
    std::string mUrl;
};

inline void FakeNetwork::finishPending()
{
    std::vector<FakeLoader*> now;
    now.swap(waiting);
    for (FakeLoader* loader : now)
        loader->finish();
}

inline void useFakeLoaders(QXAssets& assets, FakeNetwork& net)
{
    assets.loaderFactory = [&net] { return static_cast<QXLoader*>(new FakeLoader(net)); };
}

}  // namespace assets_test
