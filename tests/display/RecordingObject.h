#pragma once

#include <string>
#include <vector>

#include "display/QXRenderStateStack.h"
#include "display/QXSprite.h"

// A sprite that logs its prepareRender and render calls, with the state it
// was drawn with, into a shared journal.
class RecordingObject : public QXSprite {
public:
    struct Draw {
        std::string name;
        QXRenderState state;
    };

    RecordingObject(const std::string& objectName, std::vector<std::string>* journal,
                    std::vector<Draw>* draws = nullptr)
        : log(journal), drawn(draws)
    {
        name = objectName;
    }

    void prepareRender() override
    {
        if (log)
            log->push_back("prepare " + name);
    }

    void render(QXRenderStateStack* stack) override
    {
        if (log)
            log->push_back("render " + name);
        if (drawn)
            drawn->push_back({name, stack->current()});
        QXSprite::render(stack);
    }

    std::vector<std::string>* log;
    std::vector<Draw>* drawn;
};
