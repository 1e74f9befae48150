#pragma once
// A drive backend for tests: drives whose media are folders or image files, inserted and
// ejected by the test, with a chosen label and serial number.

#include "U_CD_Hardware.h"

#include <map>
#include <string>
#include <vector>

namespace zavrin {

class TFake_Drive_Backend final : public TDrive_Backend {
public:
    // Drives are listed in the order they were added.
    void Add_Drive(const std::string& root, TDrive::Kind kind = TDrive::Optical);
    // source: a folder (listed as a mounted volume) or an ISO image file.
    void Insert(const std::string& root, const std::string& source, const std::string& label, uint32_t serial,
                const std::string& fs = "CDFS", uint64_t total = 0, uint64_t free = 0);
    void Eject(const std::string& root);
    int Door_Open_Count() const { return Door_Opens; }

    std::vector<TDrive> List_Drives(bool only_cd_drives) override;
    // A drive root, or the root of a medium inserted under a path that is no drive (a folder or
    // an image the user picks; the path may lack the folder's trailing "/").
    std::optional<TDrive> Resolve_Source(const std::string& source) override;
    std::optional<TVolume_Info> Get_Volume_Info(const std::string& root) override;
    bool Get_Disk_Space(const std::string& root, uint64_t& total, uint64_t& free) override;
    bool Disk_Is_Ready(const std::string& root) override;
    // Opens the first optical drive's tray, which takes its medium out.
    void Open_CD_Door() override;
    std::unique_ptr<TMedium_Reader> Open_Medium(const std::string& root) override;
    std::unique_ptr<TCopy_Source> Open_Copy_Source(const std::string& root) override;

private:
    struct TMedium {
        std::string Source;
        TVolume_Info Info;
    };
    std::vector<TDrive> Drives;
    std::map<std::string, TMedium> Media; // by root
    int Door_Opens = 0;
};

} // namespace zavrin
