/*
 * Works out which sources to offer, what a chosen one holds and whether it is the disk that is
 * wanted. Source_List takes the backend's drives first and appends the remembered sources that
 * still resolve. Read_Source_Volume resolves one source and reads its volume, while Check_Medium
 * compares only serial numbers, which Find_Medium repeats over a list until one matches.
 */
#include "U_CD_Sources.h"

#include "reading/U_CD_CDTypes.h"

#include "app/U_CD_Ini.h"

#include <algorithm>

namespace zavrin {

std::vector<TDrive> Source_List(bool only_cd_drives, const std::vector<std::string>& added) {
    std::vector<TDrive> out = Drive_Backend().List_Drives(only_cd_drives);
    CD_Drive_Present = !out.empty();
    for (const std::string& source : added) {
        std::optional<TDrive> d = Resolve_Source(source);
        if (!d) continue; // gone (unmounted, deleted): listed again once it is back
        // Compares resolved roots, not the remembered text, so two spellings that resolve to one
        // root are listed once.
        auto same = [&](const TDrive& listed) { return listed.Root == d->Root; };
        if (std::none_of(out.begin(), out.end(), same)) out.push_back(*d);
    }
    return out;
}

std::vector<std::string> Remember_Source(std::vector<std::string> added, const std::string& source) {
    // Erasing first keeps source from appearing twice: {a, b, c} with b becomes {b, a, c}.
    added.erase(std::remove(added.begin(), added.end(), source), added.end());
    added.insert(added.begin(), source);
    if (added.size() > static_cast<size_t>(Max_Added_Sources)) added.resize(Max_Added_Sources);
    return added;
}

std::optional<TSource> Read_Source_Volume(const std::string& source) {
    std::optional<TDrive> drive = Resolve_Source(source);
    if (!drive) return std::nullopt;
    TSource out{*drive, Drive_Backend().Get_Volume_Info(drive->Root)};
    if (out.Volume) {
        uint64_t total = 0, free = 0;
        // When the space cannot be read, the sizes that came with the volume information stay as
        // they are.
        if (Get_Disk_Space(drive->Root, total, free)) {
            out.Volume->Total_Size = total;
            out.Volume->Free_Space = free;
        }
    }
    return out;
}

uint64_t Used_Size_Before_Scan(const TDrive& drive, uint64_t total, uint64_t free) {
    // With total 1000 and free 300 a folder counts 700 and a disc 1000. Capping free at total
    // keeps the unsigned subtraction from wrapping round to a huge size.
    return Sized_By_Its_Files(drive) ? total - std::min(free, total) : total;
}

bool Sized_By_Its_Files(const TDrive& drive) {
    return drive.kind == TDrive::Folder || drive.kind == TDrive::Removable || drive.kind == TDrive::Loop;
}

int Media_Type(const TDrive& drive) {
    switch (drive.kind) {
    case TDrive::Optical:
        return CD_Type_For(TMedium_Kind::Disc);
    case TDrive::Removable:
        return CD_Type_For(TMedium_Kind::Removable);
    case TDrive::Loop:
    case TDrive::Image:
        return CD_Type_For(TMedium_Kind::Image);
    case TDrive::Folder:
        return CD_Type_For(TMedium_Kind::Folder);
    }
    // Only a value outside the enum gets here, as the switch names all five kinds.
    return CD_Type_For(TMedium_Kind::Folder);
}

bool Is_Removable_Drive(const TDrive& drive) {
    return drive.kind == TDrive::Optical || drive.kind == TDrive::Removable || drive.kind == TDrive::Loop;
}

TMedium_Check Check_Medium(const std::string& root, uint32_t serial) {
    if (root.empty()) return TMedium_Check::No_Disk;
    std::optional<TVolume_Info> info = Drive_Backend().Get_Volume_Info(root);
    if (!info) return TMedium_Check::No_Disk;
    return info->Serial == serial ? TMedium_Check::Right_Disk : TMedium_Check::Another_Disk;
}

std::optional<std::string> Find_Medium(const std::vector<TDrive>& sources, uint32_t serial) {
    for (const TDrive& d : sources)
        if (Check_Medium(d.Root, serial) == TMedium_Check::Right_Disk) return d.Root;
    return std::nullopt;
}

} // namespace zavrin
