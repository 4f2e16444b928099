// The event loop's longest stall: pumps the Qt loop until done() and measures the longest gap
// between two ticks of a 5 ms timer, that is the longest time the loop was busy with something
// else. The gap is taken twice: on the wall clock, and in the GUI thread's own processor time,
// which leaves out the time other processes on a busy machine held the processor.
#pragma once

#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <functional>

inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct EventLoopStall {
    double wallMs = 0;  // longest gap on the wall clock
    double cpuMs = 0;   // longest gap in the thread's processor time
};

// onGap, when given, hears every gap between two ticks (wall and processor milliseconds).
inline EventLoopStall PumpMeasuringStalls(
    const std::function<bool()>& done,
    const std::function<void(double wallMs, double cpuMs)>& onGap = {}) {
    constexpr int kTickMs = 5;
    QElapsedTimer sinceTick;
    sinceTick.start();
    double cpuAtTick = ThreadCpuMs();
    EventLoopStall longest;
    QTimer tick;
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double wall = static_cast<double>(sinceTick.elapsed() - kTickMs);
        longest.wallMs = std::max(longest.wallMs, wall);
        const double cpu = ThreadCpuMs();
        longest.cpuMs = std::max(longest.cpuMs, cpu - cpuAtTick);
        if (onGap) onGap(wall, cpu - cpuAtTick);
        cpuAtTick = cpu;
        sinceTick.restart();
    });
    tick.start();
    // Waiting for events, not spinning: the tick wakes the loop, and the thread's processor time
    // stays a measure of the work done.
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return longest;
}
