#include "replay_live.h"

#include <QJsonArray>

#include <array>

namespace veltrane::sites {
namespace {

// The check's steps in order: an earlier one that found nothing stops the later ones.
constexpr std::array<const char*, 4> kStepOrder = {"search", "book", "chapters", "chapter"};

// How far the check got: the index of the step that found nothing, or past the last one.
int FailedAt(const QJsonObject& result) {
    if (!result.contains("failedStep"))
        return static_cast<int>(kStepOrder.size());
    const QString failed = result.value("failedStep").toString();
    for (std::size_t i = 0; i < kStepOrder.size(); ++i)
        if (failed == kStepOrder[i])
            return static_cast<int>(i);
    return static_cast<int>(kStepOrder.size());
}

struct Part {
    const char* step;
    const char* found;
    int order; // the index of the check's step it belongs to
    int (*count)(const QJsonObject& result);
};

int Cut(const QJsonObject& result, const char* field) {
    return result.value("chapter").toObject().value(field).toString().isEmpty() ? 0 : 1;
}

// Result rows are named by the other patterns too: only the book ids tell what 书号正则 found.
int SearchIds(const QJsonObject& result) {
    int ids = 0;
    for (const QJsonValue& row : result.value("search").toObject().value("results").toArray())
        ids += !row.toObject().value("id").toString().isEmpty();
    return ids;
}

constexpr Part kParts[] = {
    {"search", "书号正则", 0, SearchIds},
    {"chapters", "书库列出全部章节正则", 2,
     [](const QJsonObject& r) { return static_cast<int>(r.value("chapters").toArray().size()); }},
    {"chapter title", "小说标题前过滤文本, 小说标题后过滤文本", 3,
     [](const QJsonObject& r) { return Cut(r, "title"); }},
    {"chapter body", "小说内容前过滤文本, 小说内容后过滤文本", 3,
     [](const QJsonObject& r) { return Cut(r, "body"); }},
};

} // namespace

std::vector<StepShape> CompareStepShapes(const QJsonObject& recorded, const QJsonObject& live) {
    const int liveReached = FailedAt(live);
    std::vector<StepShape> shapes;
    for (const Part& part : kParts) {
        StepShape shape;
        shape.step = part.step;
        shape.found = part.found;
        shape.recorded = part.count(recorded);
        shape.live = part.count(live);
        shape.reached = part.order <= liveReached;
        shapes.push_back(shape);
    }
    return shapes;
}

} // namespace veltrane::sites
