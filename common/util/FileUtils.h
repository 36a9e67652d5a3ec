#pragma once
// Small file helpers: existence, moves that fall back to copy-and-delete, and
// the classification of a desired-access mask.
#include <windows.h>

#include <cstdint>

bool FileExists(const wchar_t* path);
bool IsDirectory(const wchar_t* path);

// MoveFileExW, with a fall-back where the move is not implemented. A null
// destination (removal at the next restart) has no fall-back.
bool MoveOrCopyFile(const wchar_t* source, const wchar_t* destination, DWORD moveFlags, bool resetAttributes);
// The fall-back alone: copy and delete across drives (when the flags allow a
// copy), MoveFileW on the same drive.
bool MoveAfterUnsupportedMove(const wchar_t* source, const wchar_t* destination, DWORD moveFlags);

struct FileAccessFlags {
    uint8_t bRead;
    uint8_t bWrite;
    uint8_t bExecute;
    uint8_t bDelete;
};
static_assert(sizeof(FileAccessFlags) == 4);

// Delete needs DELETE in the mask and bit value 4 in the options.
void DecodeFileAccessMask(uint32_t accessMask, uint32_t options, FileAccessFlags& flags) noexcept;
// True when the mask asks for any right that changes the file: its data, its
// attributes or extended attributes, its name or existence, or its security.
// A mask of no generic and no specific right stands for every right.
bool AsksToModifyFile(uint32_t accessMask) noexcept;
