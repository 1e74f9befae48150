#pragma once
// A medium held in memory: folder listings in a chosen order, folders that cannot be listed,
// and a cancel switch, for the scan's tests.

#include "app/U_CD_Dialogs.h"
#include "reading/U_CD_Byte_Source.h"
#include "reading/U_CD_Medium.h"
#include "reading/U_CD_Scan.h"
#include "store/U_CD_Dm_Disk_List.h"

#include <memory>
#include <string>
#include <vector>

namespace zavrin::test {

struct TNode {
    TMedium_Entry Entry;
    std::vector<TNode> Children;
    bool Unreadable = false;
    std::vector<uint8_t> Content; // a file's bytes, when a test reads them

    static TNode Root(std::vector<TNode> children) {
        TNode node;
        node.Children = std::move(children);
        return node;
    }
    static TNode Folder(std::string name, std::vector<TNode> children = {}, int64_t mtime = 0) {
        TNode node;
        node.Entry.Name = std::move(name);
        node.Entry.Is_Folder = true;
        node.Entry.Attr = 16;
        node.Entry.Mtime = mtime;
        node.Children = std::move(children);
        return node;
    }
    static TNode File(std::string name, uint64_t size, int64_t mtime = 0, int32_t attr = 32) {
        TNode node;
        node.Entry.Name = std::move(name);
        node.Entry.Size = size;
        node.Entry.Attr = attr;
        node.Entry.Mtime = mtime;
        return node;
    }
    static TNode File(std::string name, std::vector<uint8_t> content) {
        TNode node = File(std::move(name), content.size());
        node.Content = std::move(content);
        return node;
    }
};

class TMemory_Listing : public TFolder_Listing {
public:
    explicit TMemory_Listing(const TNode& folder) : m_folder(folder) {}
    bool Next(TMedium_Entry& entry) override {
        if (m_next >= m_folder.Children.size()) return false;
        m_current = &m_folder.Children[m_next++];
        entry = m_current->Entry;
        return true;
    }
    std::unique_ptr<TFolder_Listing> Open_Folder(const TMedium_Entry&) override {
        if (!m_current || m_current->Unreadable) return nullptr;
        return std::make_unique<TMemory_Listing>(*m_current);
    }
    std::unique_ptr<TByte_Source> Open_File(const TMedium_Entry&) override {
        if (!m_current || m_current->Content.empty()) return nullptr;
        return Memory_Source(m_current->Content);
    }

private:
    const TNode& m_folder;
    size_t m_next = 0;
    const TNode* m_current = nullptr;
};

class TMemory_Medium : public TMedium_Reader {
public:
    explicit TMemory_Medium(TNode root) : Root(std::move(root)) {}
    std::unique_ptr<TFolder_Listing> Open_Root() override { return std::make_unique<TMemory_Listing>(Root); }
    TNode Root;
};

// Counts the gauge and cancels after a number of steps when asked to.
class TCounting_Progress : public TProgress {
public:
    void Start_Gauge(int64_t max_bytes) override { Max = max_bytes, Started = true; }
    void Step_Gauge(int64_t bytes) override { Total += bytes, ++Steps; }
    void Show_Progress_Text(const std::string&, const std::string&) override {}
    void Close_Progress() override { Closed = true; }
    bool Cancelled() const override { return Cancel_After >= 0 && Steps >= Cancel_After; }
    int64_t Max = 0, Total = 0;
    int Steps = 0, Cancel_After = -1;
    bool Started = false, Closed = false;
};

// Scans a medium held in memory as a new disk of a group and writes the disk table; the new id.
inline int32_t Add_Memory_Disk(const std::string& name, int32_t group, TNode root, int64_t used_size = 0) {
    TMemory_Medium medium(std::move(root));
    TCounting_Progress progress;
    T_Disk_Params params;
    params.Name = name;
    params.Heading_ID = group;
    params.Used_Size = used_size;
    const int32_t id = Add_Disk_To_Base(params, medium, progress);
    Save_Disks();
    return id;
}

// Makes the folder `name` in the folder parent_id (0: the disk's root) the root of the members of
// the file `name` beside it, as the scan stores an archive, and saves the disk's tables. Returns
// the root's id, 0 when the folder or the file is missing.
inline int32_t Make_Archive_Root(int32_t disk_id, int32_t parent_id, const std::string& name,
                                 int32_t state = 0) {
    TDm_Disk* m = Get_Disk_Module(disk_id);
    if (!m) return 0;
    int32_t root = 0, file = 0;
    for (int pos = 0, n = m->Folders_T.Storage_Count(); pos < n && !root; ++pos)
        if (m->Folders_T.Integer_At(m->Folders_TParent_ID, pos) == parent_id &&
            m->Folders_T.String_At(m->Folders_TFolder_Name, pos) == name)
            root = m->Folders_T.Integer_At(m->Folders_TID, pos);
    for (int pos = 0, n = m->Files_T.Storage_Count(); pos < n && !file; ++pos)
        if (m->Files_T.Integer_At(m->Files_TFolder_ID, pos) == parent_id &&
            m->Files_T.String_At(m->Files_TName, pos) == name)
            file = m->Files_T.Integer_At(m->Files_TID, pos);
    if (!root || !file) return 0;
    std::vector<std::pair<int32_t, int32_t>> marks{{root, file}}; // folder, its "Archive"
    for (size_t k = 0; k < marks.size(); ++k)
        for (int pos = 0, n = m->Folders_T.Storage_Count(); pos < n; ++pos)
            if (m->Folders_T.Integer_At(m->Folders_TParent_ID, pos) == marks[k].first)
                marks.push_back({m->Folders_T.Integer_At(m->Folders_TID, pos), Archive_Inside});
    for (const auto& [folder, archive] : marks) {
        m->Folders_T.Locate("ID", TKey_Value(folder));
        m->Folders_T.Edit();
        m->Folders_TArchive->SetAsInteger(archive);
        m->Folders_TArchive_State->SetAsInteger(folder == root ? state : 0);
        m->Folders_T.Post();
    }
    return Save_Disk_Module(disk_id) ? root : 0;
}

} // namespace zavrin::test
