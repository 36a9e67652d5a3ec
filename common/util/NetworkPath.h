#pragma once
// Whether a path names a file on another machine. Opening such a path makes
// the system connect, and sign in, to a host the path's author chose.

// UNC paths in their plain, device and NT forms, and paths on a drive that is
// mapped to a network share (WebDAV included). Decided from the text and the
// drive's type alone: nothing is opened. A null or relative path is not one.
bool IsNetworkPath(const wchar_t* path);
