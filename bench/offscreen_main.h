// The main of a Qt benchmark: an application on the offscreen platform that lives to the end of
// the process, a profile of its own in a temporary folder, then Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>

// prepare, when given, runs once the flags are read (so that --help answers at once); false
// from it ends the program with 1.
inline int RunOffscreenBenchmarks(int argc, char** argv, const char* name,
                                  const std::function<bool()>& prepare = {}) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char* qtArgv[] = {const_cast<char*>(name), nullptr};
    new QApplication(qtArgc, qtArgv);
    static QTemporaryDir profile;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    benchmark::Initialize(&argc, argv);
    if (prepare && !prepare()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
