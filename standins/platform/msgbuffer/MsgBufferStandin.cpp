// A small message-buffer library: reference-counted trees of typed items,
// each tree guarded by its own lock so that handles may be shared across threads.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "MsgBufferStandin.h"

namespace {

// Stored in the second word of a handle; FromHandle refuses a handle without it.
constexpr uint64_t kMagic = 0x5645534B4D534748ull;  // tags a live handle
// Counts nodes, not trees: a parent with one child counts two until both are deleted.
std::atomic<int64_t> g_liveNodes{0};

struct Node;
void Unref(Node* node) noexcept;

// Stands for one counted reference on the child, but copying the struct does not take one. Code
// that copies items must therefore treat this alternative separately, as DeepCopy does.
struct ChildRef {
    Node* node;
};

using Value = std::variant<int32_t, uint32_t, std::string, std::wstring, std::vector<uint8_t>, ChildRef>;

struct Item {
    uint32_t nameId;
    Value value;
};

// The lock covers items only. The name id is set at construction and afterwards just read, and
// refs is atomic.
struct Node {
    explicit Node(uint32_t id) : nameId(id) { ++g_liveNodes; }
    ~Node()
    {
        // Gives back the reference held by each child item. A child that no handle or other parent
        // holds is deleted here too, so a whole tree can go with its root.
        for (Item& item : items)
            if (auto* child = std::get_if<ChildRef>(&item.value))
                Unref(child->node);
        --g_liveNodes;
    }
    uint32_t nameId;
    // Starts at 1 for the handle that the creator is about to fill.
    std::atomic<long> refs{1};
    std::mutex lock;
    std::vector<Item> items;
};

void Ref(Node* node) noexcept
{
    // Relaxed order is enough, because the caller already relies on a reference that keeps the
    // node alive.
    node->refs.fetch_add(1, std::memory_order_relaxed);
}

void Unref(Node* node) noexcept
{
    // The thread that takes the count from 1 to 0 deletes the node. Acquire-release order makes
    // the other threads' earlier writes visible to it before the destructor runs. Null is
    // accepted, so the result of FromHandle can be passed straight in.
    if (node && node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete node;
}

// Gives a borrowed pointer and leaves the count alone. A zeroed handle gives null.
Node* FromHandle(const VESK_DataHandle& handle) noexcept
{
    if (handle.ullOpaque[1] != kMagic || handle.ullOpaque[0] == 0)
        return nullptr;
    return reinterpret_cast<Node*>(handle.ullOpaque[0]);
}

// Overwrites both words without touching any count, so the caller must first have settled the
// reference the handle held and own the one it stores. A null node gives an all-zero handle, which
// FromHandle reads as empty.
void SetHandle(VESK_DataHandle* handle, Node* node) noexcept
{
    handle->ullOpaque[0] = reinterpret_cast<uint64_t>(node);
    handle->ullOpaque[1] = node ? kMagic : 0;
}

// The index-th item of a name id, under the node's lock.
Item* FindItem(Node* node, uint32_t nameId, uint32_t index) noexcept
{
    // The index drops only on a matching name, since && stops before it otherwise. With names A,
    // B, A and index 1, the first A lowers it to 0, B is skipped and the second A is returned. The
    // pointer holds only until items changes, as an append may move the elements.
    for (Item& item : node->items)
        if (item.nameId == nameId && index-- == 0)
            return &item;
    return nullptr;
}

// Common entry for work on a node's items: resolves the handle, locks the node and turns an
// exception into a status, so that none leaves through the C interface from here. The mutex is not
// recursive, so the body must not call anything that locks the same node again.
template <typename F>
VESKSTATUS WithNode(const VESK_DataHandle& handle, F&& body) noexcept
{
    Node* node = FromHandle(handle);
    if (!node)
        return VESK_MSG_E_INVALID_HANDLE;
    try {
        std::lock_guard guard(node->lock);
        return body(node);
    } catch (...) {
        return VESK_E_OUT_OF_MEMORY;
    }
}

template <typename T>
VESKSTATUS PutValue(const VESK_DataHandle& handle, uint32_t nameId, T&& value) noexcept
{
    return WithNode(handle, [&](Node* node) {
        // Appends and does not replace: putting the same name twice gives two items, read back
        // with index 0 and 1.
        node->items.push_back({nameId, Value(std::forward<T>(value))});
        return VESK_OK;
    });
}

template <typename T>
VESKSTATUS GetScalar(const VESK_DataHandle& handle, uint32_t nameId, uint32_t index, T* out) noexcept
{
    if (!out)
        return VESK_MSG_E_INVALID_ARG;
    return WithNode(handle, [&](Node* node) {
        Item* item = FindItem(node, nameId, index);
        if (!item)
            return VESK_MSG_E_NOT_FOUND;
        // The stored type must match exactly. A number put as int32_t answers a type mismatch when
        // read as uint32_t; nothing is converted.
        const T* value = std::get_if<T>(&item->value);
        if (!value)
            return VESK_MSG_E_TYPE_MISMATCH;
        *out = *value;
        return VESK_OK;
    });
}

// Reads in two steps: a null buffer with size 0 asks for the length, and a second call fetches the
// text. The length leaves out the terminator but the buffer needs room for it, so "bee" reports 3
// and needs 4 characters.
template <typename Str>
VESKSTATUS GetText(const VESK_DataHandle& handle, uint32_t nameId, uint32_t index, typename Str::value_type* buffer,
                   uint32_t bufferChars, uint32_t* length) noexcept
{
    return WithNode(handle, [&](Node* node) {
        Item* item = FindItem(node, nameId, index);
        if (!item)
            return VESK_MSG_E_NOT_FOUND;
        const Str* text = std::get_if<Str>(&item->value);
        if (!text)
            return VESK_MSG_E_TYPE_MISMATCH;
        // Set before the room is checked, so a caller told that the buffer is too small also
        // learns the length.
        if (length)
            *length = static_cast<uint32_t>(text->size());
        if (!buffer && bufferChars == 0)
            return VESK_OK;
        if (!buffer || bufferChars < text->size() + 1)
            return VESK_MSG_E_BUFFER_TOO_SMALL;
        // Counts bytes, not characters, and includes the terminator.
        std::memcpy(buffer, text->c_str(), (text->size() + 1) * sizeof(typename Str::value_type));
        return VESK_OK;
    });
}

// Copies the nodes below as well, so that the result shares none with the source. Each source node
// stays locked while its children are copied.
Node* DeepCopy(Node* source)
{
    // Owned by the unique_ptr until the end: if a later step throws, the partial copy is deleted
    // and its destructor gives back the children already stored.
    auto copy = std::make_unique<Node>(source->nameId);
    std::lock_guard guard(source->lock);
    for (const Item& item : source->items) {
        // Copying a ChildRef as a plain item would store the same child without a reference of its
        // own, and the two parents would then release it twice.
        if (const auto* child = std::get_if<ChildRef>(&item.value))
            copy->items.push_back({item.nameId, ChildRef{DeepCopy(child->node)}});
        else
            copy->items.push_back(item);
    }
    return copy.release();
}

VESKSTATUS GetChild(const VESK_DataHandle& parent, uint32_t nameId, uint32_t index, VESK_DataHandle* child) noexcept
{
    if (!child)
        return VESK_MSG_E_INVALID_ARG;
    Node* found = nullptr;
    const VESKSTATUS status = WithNode(parent, [&](Node* node) {
        Item* item = FindItem(node, nameId, index);
        if (!item)
            return VESK_MSG_E_NOT_FOUND;
        const ChildRef* ref = std::get_if<ChildRef>(&item->value);
        if (!ref)
            return VESK_MSG_E_TYPE_MISMATCH;
        found = ref->node;
        // Taken while the parent is still locked and its item holds the child, so the child cannot
        // go away before the new handle counts.
        Ref(found);
        return VESK_OK;
    });
    if (Failed(status))
        return status;
    // The old content is released after the lock is gone and the new reference is taken. A caller
    // may therefore walk down a tree with one handle as both parent and child, even if that frees
    // the old parent.
    Unref(FromHandle(*child));
    SetHandle(child, found);
    return VESK_OK;
}

}  // namespace

extern "C" {

// Writes over the handle without giving back what it held, unlike the share and duplicate calls,
// so pass one that is empty.
VESKSTATUS VESK_Msg_CreateDataHandle(uint32_t nameId, VESK_DataHandle* handle)
{
    if (!handle)
        return VESK_MSG_E_INVALID_ARG;
    Node* node = new (std::nothrow) Node(nameId);
    SetHandle(handle, node);
    return node ? VESK_OK : VESK_E_OUT_OF_MEMORY;
}

VESKSTATUS VESK_Msg_ShareDataHandle(VESK_DataHandle source, VESK_DataHandle* handle)
{
    Node* node = FromHandle(source);
    if (!node || !handle)
        return node ? VESK_MSG_E_INVALID_ARG : VESK_MSG_E_INVALID_HANDLE;
    // Takes the new reference before dropping the old one. If both handles name the same node with
    // a count of 1, it goes 1, 2, 1; the other order would reach 0 and delete it.
    Ref(node);
    Unref(FromHandle(*handle));
    SetHandle(handle, node);
    return VESK_OK;
}

VESKSTATUS VESK_Msg_DuplicateDataHandle(VESK_DataHandle source, VESK_DataHandle* handle)
{
    Node* node = FromHandle(source);
    if (!node || !handle)
        return node ? VESK_MSG_E_INVALID_ARG : VESK_MSG_E_INVALID_HANDLE;
    try {
        // The copy is finished before the target is released, so a failure leaves the target as it
        // was, and source and target may be the same handle.
        Node* copy = DeepCopy(node);
        Unref(FromHandle(*handle));
        SetHandle(handle, copy);
        return VESK_OK;
    } catch (...) {
        return VESK_E_OUT_OF_MEMORY;
    }
}

VESKSTATUS VESK_Msg_DestroyDataHandle(VESK_DataHandle* handle)
{
    if (!handle)
        return VESK_MSG_E_INVALID_ARG;
    // The handle is cleared whether or not it was valid, so destroying it a second time answers an
    // invalid handle and does not release the node again.
    Node* node = FromHandle(*handle);
    *handle = {};
    if (!node)
        return VESK_MSG_E_INVALID_HANDLE;
    Unref(node);
    return VESK_OK;
}

VESKSTATUS VESK_Msg_GetNameID(VESK_DataHandle handle, uint32_t* nameId)
{
    if (!nameId)
        return VESK_MSG_E_INVALID_ARG;
    return WithNode(handle, [&](Node* node) {
        *nameId = node->nameId;
        return VESK_OK;
    });
}

// Gives the number of items with this name, not a size in bytes. A name that is absent gives 0
// with VESK_OK.
VESKSTATUS VESK_Msg_GetSizeOf(VESK_DataHandle handle, uint32_t nameId, uint32_t* count)
{
    if (!count)
        return VESK_MSG_E_INVALID_ARG;
    return WithNode(handle, [&](Node* node) {
        uint32_t n = 0;
        for (const Item& item : node->items)
            n += item.nameId == nameId;
        *count = n;
        return VESK_OK;
    });
}

VESKSTATUS VESK_Msg_PutInt32(VESK_DataHandle handle, uint32_t nameId, int32_t value)
{
    return PutValue(handle, nameId, value);
}

VESKSTATUS VESK_Msg_PutUInt32(VESK_DataHandle handle, uint32_t nameId, uint32_t value)
{
    return PutValue(handle, nameId, value);
}

VESKSTATUS VESK_Msg_GetInt32At(VESK_DataHandle handle, uint32_t nameId, uint32_t index, int32_t* value)
{
    return GetScalar(handle, nameId, index, value);
}

VESKSTATUS VESK_Msg_GetUInt32At(VESK_DataHandle handle, uint32_t nameId, uint32_t index, uint32_t* value)
{
    return GetScalar(handle, nameId, index, value);
}

VESKSTATUS VESK_Msg_PutString(VESK_DataHandle handle, uint32_t nameId, const char* text, uint32_t length)
{
    if (!text && length)
        return VESK_MSG_E_INVALID_ARG;
    // The length decides where the text ends, so embedded zero characters are kept. Null with
    // length 0 stores an empty text.
    return PutValue(handle, nameId, std::string(text ? text : "", length));
}

VESKSTATUS VESK_Msg_PutWString(VESK_DataHandle handle, uint32_t nameId, const wchar_t* text, uint32_t length)
{
    if (!text && length)
        return VESK_MSG_E_INVALID_ARG;
    return PutValue(handle, nameId, std::wstring(text ? text : L"", length));
}

VESKSTATUS VESK_Msg_GetStringAt(VESK_DataHandle handle, uint32_t nameId, uint32_t index, char* buffer,
                                uint32_t bufferChars, uint32_t* length)
{
    return GetText<std::string>(handle, nameId, index, buffer, bufferChars, length);
}

VESKSTATUS VESK_Msg_GetWStringAt(VESK_DataHandle handle, uint32_t nameId, uint32_t index, wchar_t* buffer,
                                 uint32_t bufferChars, uint32_t* length)
{
    return GetText<std::wstring>(handle, nameId, index, buffer, bufferChars, length);
}

// Null stands alike for an invalid handle, an absent item and an item that is not wide text. The
// last parameter is ignored.
const wchar_t* VESK_Msg_GetConstWstrAt(VESK_DataHandle handle, uint32_t nameId, uint32_t index, uint32_t)
{
    const wchar_t* result = nullptr;
    WithNode(handle, [&](Node* node) {
        Item* item = FindItem(node, nameId, index);
        if (const std::wstring* text = item ? std::get_if<std::wstring>(&item->value) : nullptr)
            result = text->c_str();
        return VESK_OK;
    });
    return result;
}

VESKSTATUS VESK_Msg_PutBinary(VESK_DataHandle handle, uint32_t nameId, const void* bytes, uint32_t size)
{
    if (!bytes && size)
        return VESK_MSG_E_INVALID_ARG;
    const auto* begin = static_cast<const uint8_t*>(bytes);
    return PutValue(handle, nameId, std::vector<uint8_t>(begin, begin + size));
}

VESKSTATUS VESK_Msg_GetBinaryAt(VESK_DataHandle handle, uint32_t nameId, uint32_t index, void* buffer,
                                uint32_t bufferSize, uint32_t* size)
{
    return WithNode(handle, [&](Node* node) {
        Item* item = FindItem(node, nameId, index);
        if (!item)
            return VESK_MSG_E_NOT_FOUND;
        const auto* bytes = std::get_if<std::vector<uint8_t>>(&item->value);
        if (!bytes)
            return VESK_MSG_E_TYPE_MISMATCH;
        if (size)
            *size = static_cast<uint32_t>(bytes->size());
        if (!buffer && bufferSize == 0)
            return VESK_OK;
        // Bytes have no terminator, so a buffer of exactly the stored size is enough, unlike in
        // GetText.
        if (!buffer || bufferSize < bytes->size())
            return VESK_MSG_E_BUFFER_TOO_SMALL;
        // An empty vector may have a null data pointer, which memcpy must not be given.
        if (!bytes->empty())
            std::memcpy(buffer, bytes->data(), bytes->size());
        return VESK_OK;
    });
}

// Stores the child under its own name id and shares it: items added to the child later are also
// seen through the parent.
VESKSTATUS VESK_Msg_PutData(VESK_DataHandle parent, VESK_DataHandle child)
{
    Node* childNode = FromHandle(child);
    if (!childNode)
        return VESK_MSG_E_INVALID_HANDLE;
    // A node holding a reference to itself would never reach a count of 0.
    if (childNode == FromHandle(parent))
        return VESK_MSG_E_INVALID_ARG;
    // This reference belongs to the stored item. It is taken first and given back below if the
    // item could not be added, for instance because the parent handle is invalid.
    Ref(childNode);
    const VESKSTATUS status = PutValue(parent, childNode->nameId, ChildRef{childNode});
    if (Failed(status))
        Unref(childNode);
    return status;
}

VESKSTATUS VESK_Msg_GetDataAt(VESK_DataHandle parent, uint32_t nameId, uint32_t index, VESK_DataHandle* child)
{
    return GetChild(parent, nameId, index, child);
}

VESKSTATUS VESK_Msg_ReadDataAt(VESK_DataHandle parent, uint32_t nameId, uint32_t index, VESK_DataHandle* child)
{
    return GetChild(parent, nameId, index, child);
}

int64_t MsgStandin_LiveNodes()
{
    return g_liveNodes.load();
}
}
