// The main of a Qt benchmark: an application on the offscreen platform that lives to the end of
// the process, a profile of its own in a temporary folder, then Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

inline int RunOffscreenBenchmarks(int argc, char** argv, const char* name) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char* qtArgv[] = {const_cast<char*>(name), nullptr};
    new QApplication(qtArgc, qtArgv);
    static QTemporaryDir profile;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
