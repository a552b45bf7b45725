#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/QXDisposePool.h"
#include "core/QXEvent.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXTween.h"
#include "core/QXXMLTree.h"
#include "display/QXLayer.h"
#include "platform/win32/Win32Platform.h"
#include "render/QXCamera.h"
#include "tests/character/CharacterTestSupport.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryCamera.h"
#include "world/story/QXStoryEvent.h"
#include "world/story/QXStoryManager.h"
#include "world/story/QXStoryNode.h"
#include "world/story/StoryModule.h"

namespace story_test {

// The character engine with the cut-scene types, the platform's code pages
// and a scene camera at a known view. Frames are 125 ms, exact in binary, so
// that times on the story's time line compare exactly.
struct StoryEngine : character_test::CharacterEngine {
    static constexpr float kFrameMs = 125.0f;

    StoryEngine()
    {
        registerStoryModule(testModules());
        QXPlatform::instance = &Win32Platform::shared();
        QXCamera& camera = QXCamera::sceneCamera();
        camera.setEye(0.0f, -100.0f, 100.0f);
        camera.setCenter(0.0f, 0.0f, 0.0f);
        camera.setUp(0.0f, 0.0f, 1.0f);
    }
    ~StoryEngine()
    {
        QXStoryManager::instance()->clear();
        QXLayer::uiLayer()->removeChildren(false);
        QXLayer::effectLayer()->removeChildren(false);
        frame(1.0f);
        endFrame();
        QXTween::drainPool();
        for (auto& entry : assets.XMLs)
            delete entry.second;
        assets.XMLs.clear();
    }

    void step() { frame(kFrameMs); }
    void endFrame()
    {
        QXDisposePool::instance()->deleteCurrent();
        QXLifetime::flush();
    }
};

// A story document read into a new story, for the file tests.
inline std::unique_ptr<QXStory> readStory(const std::string& text)
{
    QXXMLTree doc;
    doc.loadText(text);
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->readXML(&doc);
    return story;
}

inline std::string writeStory(const QXStory& story)
{
    QXXMLTree doc;
    doc.init("story");
    story.saveXML(&doc);
    return doc.saveText();
}

// Records the events of one type that an object dispatches.
struct EventLog {
    int calls = 0;
    void on(void*) { ++calls; }
    QXFunction fn() { return QXFunction::fromMethod(this, &EventLog::on); }
};

inline QXStoryEvent* addEvent(QXStoryNode& node, int type, float time, float duration, const QXVector3& pos)
{
    auto* event = new QXStoryEvent();
    event->node = &node;
    event->type = type;
    event->time = time;
    event->duration = duration;
    event->pos = pos;
    node.addEvent(event);
    return event;
}

inline QXStoryNode* addNode(QXStory& story, int type, const std::string& name)
{
    auto* node = new QXStoryNode();
    node->story = &story;
    node->type = type;
    node->name = name;
    story.addNode(node);
    return node;
}

inline QXStoryCamera* addKey(QXStory& story, float time, float eyeX)
{
    auto* key = new QXStoryCamera();
    key->time = time;
    key->eye = QXVector3(eyeX, -100.0f, 100.0f);
    key->center = QXVector3(eyeX, 0.0f, 0.0f);
    key->up = QXVector3(0.0f, 0.0f, 1.0f);
    story.addCamera(key);
    return key;
}

}  // namespace story_test
