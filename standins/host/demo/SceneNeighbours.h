#pragma once
// Neighbours that the installer scene needs to do their part, put behind their
// keys on the stand-in host in place of the host's own:
//   - the exception list keeps the processes it is asked to exclude, answers
//     its process query from them, keeps every query it is sent, and notes
//     which change it must announce;
//   - the white-list engine vouches for every file but those named unvouched;
//   - the system information answers the file sizes set here.
// Both note every path they are asked about that is not on a drive letter.
// The host's own task manager holds the tasks the plug-in schedules.
// One set per process; Install() after the host's reset. Threads: the
// plug-in's workers and host threads call in; one lock guards the records.
#include <cstdint>
#include <string>
#include <vector>

#include "HostStandin.h"

namespace SceneNeighbours {

// A process query of the exception list as it was sent, its path copied.
struct ExceptionQuery {
    uint32_t uiPid;
    uint32_t uiParentPid;
    uint32_t uiScope;
    uint32_t uiKind;
    std::wstring wstrImagePath;
    bool operator==(const ExceptionQuery&) const = default;
};

void Install();
void SetFileSize(const std::wstring& path, uint64_t size);
void SetUnvouched(const std::wstring& path);

bool IsExcepted(uint32_t pid);
std::vector<ExceptionQuery> ExceptionQueries();
// The paths not on a drive letter (UNC, GLOBALROOT, device, relative) the neighbours were asked about.
std::vector<std::wstring> NetworkPathsAsked();
// Hands the plug-in the exception list's announcements of the changes made
// since the last call, as the event manager delivers them.
void Announce(const HostStandinPlugin& plugin, ICommonPluginInterface* object);

}  // namespace SceneNeighbours
