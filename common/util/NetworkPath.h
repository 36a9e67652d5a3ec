#pragma once
// Whether a path may name a file on another machine. Opening such a path makes
// the system connect, and sign in, to a host the path's author chose.

// Only a drive-letter path "X:\..." counts as local, alone or behind the device
// or NT prefix "\\?\", "\\.\" or "\??\", on a drive that is not mapped to a
// network share (WebDAV included), and without "." or ".." components behind a
// prefix (there they can climb above the drive). Every other form (UNC,
// GLOBALROOT, "\Device\...", a volume name, a relative, rooted or empty path,
// null) may reach another machine, so it is one. Decided from the text and the
// drive's type alone: nothing is opened.
bool IsNetworkPath(const wchar_t* path);
