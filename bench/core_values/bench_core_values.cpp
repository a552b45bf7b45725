// XML parse and write cost of the engine's own tree against pugixml on one
// generated scene-like document, and the heap memory a loaded document holds
// (held_KiB).
#include "core/QXMatrix3D.h"
#include "core/QXXMLTree.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Heap bytes in use: resident figures would miss blocks reused from the
// documents the timed loop freed.
double heapKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

// Heap memory one loaded document holds: the growth while sixteen are kept,
// per document.
template <class Load>
double heldKiBPerDocument(Load load)
{
    constexpr int kHeld = 16;
    const double before = heapKiB();
    std::vector<decltype(load())> held;
    for (int i = 0; i < kHeld; ++i)
        held.push_back(load());
    return (heapKiB() - before) / kHeld;
}

// A scene-like tree: objects with a few attributes, each with leaf children
// carrying numbers as text.
const std::string& sceneDocument()
{
    static const std::string doc = [] {
        QXXMLTree tree;
        tree.init("scene");
        tree.set("name", "bench");
        tree.setInt("version", 3);
        for (int i = 0; i < 2000; ++i) {
            std::unique_ptr<QXXML> obj(tree.insert("obj"));
            obj->setInt("id", i);
            obj->set("url", "models/tree_" + std::to_string(i % 17) + ".mesh");
            obj->setNumber("scale", 1.0f + static_cast<float>(i % 7) * 0.25f);
            obj->writeNumber("x", static_cast<float>(i) * 1.5f);
            obj->writeNumber("y", static_cast<float>(i % 100) * -2.25f);
            obj->writeNumber("z", 0.5f);
            obj->writeInt("rot", (i * 37) % 360);
        }
        return tree.saveText();
    }();
    return doc;
}

void BM_QXXMLTreeParse(benchmark::State& state)
{
    const std::string& doc = sceneDocument();
    for (auto _ : state) {
        QXXMLTree tree;
        tree.loadText(doc);
        benchmark::DoNotOptimize(tree.node());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    state.counters["held_KiB"] = heldKiBPerDocument([&] {
        auto tree = std::make_unique<QXXMLTree>();
        tree->loadText(doc);
        return tree;
    });
}
BENCHMARK(BM_QXXMLTreeParse);

void BM_PugixmlParse(benchmark::State& state)
{
    const std::string& doc = sceneDocument();
    for (auto _ : state) {
        pugi::xml_document tree;
        benchmark::DoNotOptimize(tree.load_buffer(doc.data(), doc.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    state.counters["held_KiB"] = heldKiBPerDocument([&] {
        auto tree = std::make_unique<pugi::xml_document>();
        tree->load_buffer(doc.data(), doc.size());
        return tree;
    });
}
BENCHMARK(BM_PugixmlParse);

// Parse plus the reads a scene loader does for every object.
void BM_QXXMLTreeParseAndRead(benchmark::State& state)
{
    const std::string& doc = sceneDocument();
    for (auto _ : state) {
        QXXMLTree tree;
        tree.loadText(doc);
        float sum = 0.0f;
        std::unique_ptr<QXXML> obj(tree.element("obj"));
        for (; obj->hasElement(); obj->nextElement())
            sum += obj->readNumber("x") + obj->getNumber("scale") + static_cast<float>(obj->getInt("id"));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_QXXMLTreeParseAndRead);

void BM_PugixmlParseAndRead(benchmark::State& state)
{
    const std::string& doc = sceneDocument();
    for (auto _ : state) {
        pugi::xml_document tree;
        tree.load_buffer(doc.data(), doc.size());
        float sum = 0.0f;
        for (pugi::xml_node obj : tree.child("scene").children("obj"))
            sum += obj.child("x").text().as_float() + obj.attribute("scale").as_float() +
                   static_cast<float>(obj.attribute("id").as_int());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PugixmlParseAndRead);

void BM_QXXMLTreeSave(benchmark::State& state)
{
    QXXMLTree tree;
    tree.loadText(sceneDocument());
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.saveText());
}
BENCHMARK(BM_QXXMLTreeSave);

void BM_Matrix3DAppend(benchmark::State& state)
{
    QXMatrix3D m, r;
    r.rotation(1.0f, &QXVector3::Z_AXIS);
    for (auto _ : state) {
        m.append(r);
        benchmark::DoNotOptimize(m.m[0]);
    }
}
BENCHMARK(BM_Matrix3DAppend);

}  // namespace

BENCHMARK_MAIN();
