// The desktop's side of the program: opening documents and web pages, starting the compare tool
// and other programs, picking a folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

// Opens a file, document or web address with the desktop's default program. When nothing can
// open it the user is told, with the target to use elsewhere: at once when the desktop refuses,
// later when its opener ran and found no program for it (the reason quoted).
bool OpenInShell(const std::string& target);
// The folders that may hold the help documents, in the order they are looked in: the program's
// own folder (a build), then the data folder of an install, found from where the program is.
std::vector<std::string> HelpFolders();
// Opens a help document from the first of the help folders that has it; when it is missing or
// cannot be opened and a fallback address is given, opens the address instead. An opener that
// runs but finds no viewer is reported as OpenInShell does, naming the document.
bool OpenHelpDocument(const std::string& fileName, const std::string& fallbackUrl);
// Starts a program with a parameter string (split as a shell would, quotes kept together);
// failure is not reported.
void RunWithParameters(const std::string& file, const std::string& parameters);
// As above, and onExit runs on the GUI thread once the program has ended. False when it could not
// be started (onExit then never runs).
bool RunWithParameters(const std::string& file, const std::string& parameters,
                       std::function<void()> onExit);
// Full path of the compare tool (meld, kdiff3 or kompare, in that order, on the PATH), or "" when
// none is installed; then the user is told how to install one.
std::string FindWinMerge();
// Lets the user pick a folder; `path` gives the initial folder and receives the chosen one.
// False (and `path` unchanged) when cancelled.
bool BrowseForFolder(std::string& path, QWidget* owner);

// The program's folder, without a trailing slash.
std::string ProgramFolder();
