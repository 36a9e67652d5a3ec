#pragma once
// Whether a path names one of the files Office writes and deletes while a
// document is open: a temporary or link file, an owner file (~$...), or an
// eight-digit hexadecimal scratch file.
bool IsOfficeTempFileName(const wchar_t* wpszFullPath);
