#pragma once
// Neighbours that the installer scene needs to do their part, put behind their
// keys on the stand-in host in place of the host's own:
//   - the exception list keeps the processes it is asked to exclude, answers
//     its process query from them, and notes which change it must announce;
//   - the white-list engine vouches for every file but those named unvouched;
//   - the system information answers the file sizes set here.
// Both note every path they are asked about that names another machine.
// The host's own task manager holds the tasks the plug-in schedules.
// One set per process; Install() after the host's reset. Threads: the
// plug-in's workers and host threads call in; one lock guards the records.
#include <cstdint>
#include <string>
#include <vector>

#include "HostStandin.h"

namespace SceneNeighbours {

void Install();
void SetFileSize(const std::wstring& path, uint64_t size);
void SetUnvouched(const std::wstring& path);

bool IsExcepted(uint32_t pid);
// The paths of other machines (UNC, in any form) the neighbours were asked about.
std::vector<std::wstring> NetworkPathsAsked();
// Hands the plug-in the exception list's announcements of the changes made
// since the last call, as the event manager delivers them.
void Announce(const HostStandinPlugin& plugin, ICommonPluginInterface* object);

}  // namespace SceneNeighbours
