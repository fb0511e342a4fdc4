#include "platform/pascal/pascal_engine.h"
#include <pthread.h>
#include <algorithm>
#include <unordered_set>
#include "platform/core/statement_limit.h"
#include "platform/pascal/pascal_interpreter.h"

// What bounds a run: the stack it really has, the cancel flag and callback,
// the clock, and the memory its arrays and strings hold.
namespace pascal_detail {

namespace {

struct ThreadStack
{
    const char* low = nullptr;   // lowest usable address
    size_t size = 0;
};

// The calling thread's stack as the thread library knows it (once per thread).
const ThreadStack& threadStack()
{
    thread_local const ThreadStack stack = [] {
        ThreadStack out;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
                out.low = static_cast<const char*>(addr);
                out.size = size;
            }
            pthread_attr_destroy(&attr);
        }
        return out;
    }();
    return stack;
}

} // namespace

void Engine::beginRun()
{
    // run() calls this, so here is where the run's stack use starts.
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    const ThreadStack& ts = threadStack();
    const char* floor;
    if (ts.low && here > ts.low && here <= ts.low + ts.size) {
        // Room left for what runs past the last check: a registered function
        // (it may open a dialog), the standard library, a sanitizer's frames.
        const size_t reserve = std::min(std::max<size_t>(ts.size / 4, 256 * 1024), ts.size / 2);
        floor = ts.low + reserve;
    } else {
        floor = here - 512 * 1024;   // stack unknown: stay modest
    }
    if (stackBudget > 0 && here - floor > stackBudget)
        floor = here - stackBudget;
    stackLimit = floor;

    stepsLeft = kPollSteps;
    const auto now = std::chrono::steady_clock::now();
    hasDeadline = timeLimitMs > 0;
    deadline = now + std::chrono::milliseconds(timeLimitMs);
    pausedAtStart = runPausedTotal();
    nextCallback = now + std::chrono::milliseconds(50);
    // Strings left from earlier runs are counted at the first recount.
    memStrings = 0;
    madeSinceCount = 0;
}

void Engine::endRun()
{
    // Routine frames (their arrays and strings) are not kept between runs.
    chunks.clear();
    chunkIdx = 0;
    chunkUsed = 0;
    frame = nullptr;
    depth = 0;
    stackLimit = nullptr;
    memArrays = arrayBytesHeld();
}

void Engine::stackFail(int line, int begin, int end) const
{
    const QString what = depth > 1 ? QStringLiteral("слишком глубокая рекурсия: не хватает стека")
                                   : QStringLiteral("слишком глубокая вложенность выражения");
    throw PasError{TPascalInterpreter::RuntimeError, QStringLiteral("Строка %1: %2").arg(line).arg(what), line,
                   begin, end};
}

void Engine::poll(int line, int begin, int end)
{
    stepsLeft = kPollSteps;
    auto stop = [&](int code, const QString& message) {
        throw PasError{code, QStringLiteral("Строка %1: %2").arg(line).arg(message), line, begin, end};
    };
    if (cancelFlag && cancelFlag->load(std::memory_order_relaxed))
        stop(TPascalInterpreter::Cancelled, QStringLiteral("выполнение скрипта прервано"));
    if (!hasDeadline && !cancelCallback)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Time spent waiting for the user's answer moves the deadline on.
    if (hasDeadline && now - (runPausedTotal() - pausedAtStart) >= deadline)
        stop(TPascalInterpreter::TimedOut, QStringLiteral("превышено время выполнения скрипта"));
    if (cancelCallback && now >= nextCallback) {
        nextCallback = now + std::chrono::milliseconds(50);
        // A copy: the callback may replace itself while it runs.
        const std::function<bool()> ask = cancelCallback;
        if (ask())
            stop(TPascalInterpreter::Cancelled, QStringLiteral("выполнение скрипта прервано"));
    }
}

void Engine::failMemory(int line, int begin, int end, bool overLimit) const
{
    const QString what = overLimit ? QStringLiteral("недостаточно памяти: переменные скрипта превышают предел %1 МБ")
                                         .arg(memLimit / (1024 * 1024))
                                   : QStringLiteral("недостаточно памяти");
    throw PasError{TPascalInterpreter::RuntimeError, QStringLiteral("Строка %1: %2").arg(line).arg(what), line, begin,
                   end};
}

void Engine::sizeArray(ArrayStore& a, size_t n, const TPasValue& def, int line, int begin, int end)
{
    constexpr qint64 elem = sizeof(TPasValue);
    // Much smaller than before: give the storage back rather than keep it.
    if (a.elems.capacity() > 2 * n && a.elems.capacity() > kKeepElems)
        releaseArray(a);
    const qint64 before = qint64(a.elems.capacity()) * elem;
    const qint64 after = qint64(std::max(n, a.elems.capacity())) * elem;
    if (after > before && memArrays - before + after + memStrings + madeSinceCount > memLimit)
        failMemory(line, begin, end);
    a.elems.assign(n, def);
    memArrays += qint64(a.elems.capacity()) * elem - before;
}

void Engine::releaseArray(ArrayStore& a)
{
    memArrays -= qint64(a.elems.capacity()) * qint64(sizeof(TPasValue));
    std::vector<TPasValue>().swap(a.elems);
}

qint64 Engine::arrayBytesHeld() const
{
    qint64 total = 0;
    auto add = [&](const Slot& s) {
        if (s.arr)
            total += qint64(s.arr->elems.capacity()) * qint64(sizeof(TPasValue));
    };
    for (const Slot& s : globals)
        add(s);
    for (const auto& c : chunks)
        for (int i = 0; i < kChunk; ++i)
            add(c[size_t(i)]);
    return total;
}

void Engine::recountStrings(const Expr* at)
{
    // Shared text is counted once: by its data, not by each variable.
    std::unordered_set<const void*> seen;
    qint64 total = 0;
    auto add = [&](const TPasValue& v) {
        if (v.kind != TPasValue::String || v.text.capacity() == 0)
            return;
        if (!v.text.isDetached() && !seen.insert(v.text.constData()).second)
            return;
        total += (qint64(v.text.capacity()) + 1) * 2;
    };
    auto addSlot = [&](const Slot& s) {
        add(s.v);
        if (s.arr)
            for (const TPasValue& e : s.arr->elems)
                add(e);
    };
    for (const Slot& s : globals)
        addSlot(s);
    for (const auto& c : chunks)
        for (int i = 0; i < kChunk; ++i)
            addSlot(c[size_t(i)]);
    memStrings = total;
    madeSinceCount = 0;
    if (memArrays + memStrings > memLimit)
        failMemory(at->line, at->begin, at->end);
}

void Engine::checkStringRoom(qint64 chars, const Expr* at)
{
    if (chars * 2 > memLimit - memArrays - memStrings)
        failMemory(at->line, at->begin, at->end);
}

} // namespace pascal_detail
